// The setup program's state for one run and the routines that drive it. The
// program's main() only sets up the terminal and hands a SetupState to
// RunSetup; everything else works on the state and on the toolkit's cell
// model, so it runs in tests with scripted keys and no terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/dates.h"
#include "common/fileio.h"
#include "common/filesystem.h"
#include "screen/form.h"
#include "screen/renderer.h"
#include "screen/ui.h"
#include "screen/widgets.h"
#include "setup/choices.h"
#include "setup/frame.h"

namespace tkw::setup {

inline constexpr std::size_t kConfigFileNameCap = 12;

// Menu entries, in the order of the main menu.
enum MenuEntry : int {
  kEntrySysopName = 1,
  kEntryFilenames = 2,
  kEntryColors = 3,
  kEntryParameters = 4,
  kEntryExitMessages = 5,
  kEntryPreview = 6,
  kEntrySave = 7,
};

// What the program reaches outside the cell model.
struct SetupPlatform {
  // Every file the setup reads, checks or writes goes through this one.
  explicit SetupPlatform(FileSystem& files) : Files(files) {}
  FileSystem& Files;
  const DateClock* Clock = nullptr;
  // Sends a byte stream to the terminal for it to interpret (the header
  // template of the preview). Empty: the stream is dropped (tests on the
  // model alone).
  std::function<void(std::string_view)> WriteStream;
  // The renderer, when there is a terminal: after the preview has written to
  // the terminal behind its back, it is told what the terminal now shows.
  screen::Renderer* Renderer = nullptr;
  // Seed of the animation's start; the clock's when the program starts.
  unsigned Seed = 0;
};

// The forms of the five data-entry screens, built once (BuildForms) and run
// again each time their menu entry is chosen.
struct SetupForms {
  screen::Form SysopName;
  screen::Form Filenames;
  screen::Form Colors;
  screen::Form Parameters;
  screen::Form ExitMessages;
};

// A box shown over a form while one of its fields is active (a help box, a
// colour chart), and the screen under it.
struct ShownBox {
  screen::SavedScreen Under;
  bool Shown = false;
};

struct SetupState {
  SetupState(screen::Ui& ui, SetupPlatform platform) : Ui(ui), Platform(std::move(platform)) {}
  SetupState(const SetupState&) = delete;
  SetupState& operator=(const SetupState&) = delete;

  screen::Ui& Ui;
  SetupPlatform Platform;

  ConfigRecord Config;
  std::string ConfigFileName;
  ChoiceTexts Choices;

  SetupForms Forms;
  screen::Menu MainMenu;
  int CurrentEntry = kEntrySysopName;
  AnimationState Animation;
  // MenuIdleAnimation is the keyboard's idle routine (while the menu shows).
  bool AnimationInstalled = false;

  ShownBox HelpBox;  // Filenames and Paths
  ShownBox Chart;    // Colors and Locations
};

// How a run ended.
enum class SetupEnd {
  kQuit,          // Esc on the main menu: nothing written
  kSaved,         // entry 7 wrote the file
  kSaveRefused,   // the file could not be created: "Error saving to file: "
  kFailed,        // an I/O failure; Status says which
};

struct SetupResult {
  SetupEnd End = SetupEnd::kQuit;
  Status Failure;
  // The line for the console after the screen is cleared (empty: none).
  std::string ConsoleLine;
};

// The configuration file from the command line (argv as main gets it):
// exactly one parameter names it, with or without a directory; none or more
// than one give CONFIG.TKW. The program works in Directory (empty: the
// current one) as if started there, so that the names inside the record
// mean what they mean to the door and the maintenance run.
struct ConfigArgument {
  std::string Directory;  // empty, or ending in its separator
  std::string Name = kDefaultConfigFile;
  // Non-empty when the parameter cannot be used: the one line to show.
  std::string Error;
};
ConfigArgument ConfigArgumentFromArgs(int argc, const char* const* argv);

// The whole run, from the defaults to the end; command_line_name is the
// Name of ConfigArgumentFromArgs.
SetupResult RunSetup(SetupState& st, const std::string& command_line_name);

// The steps of the run, for tests.
Status SelectConfigFile(SetupState& st, const std::string& command_line_name);
void BuildForms(SetupState& st);
void BuildMainMenu(SetupState& st);
// Makes MenuIdleAnimation the keyboard's idle routine; from then on the
// main menu runs it while it waits, and no other screen does.
void InstallMenuAnimation(SetupState& st);
// One pass of the main menu; false when the menu was left with Esc.
bool ShowMainMenu(SetupState& st);

// The screens behind menu entries 1 to 6.
screen::FormEnd RunSysopNameScreen(SetupState& st);
screen::FormEnd RunFilenamesScreen(SetupState& st);
screen::FormEnd RunParametersScreen(SetupState& st);
screen::FormEnd RunExitMessagesScreen(SetupState& st);
void RunColorsScreen(SetupState& st);
void RunPreview(SetupState& st);

// The title of the sysop-name screen and its menu label.
inline constexpr std::string_view kSysopNameTitle = "Sysop's Name";
inline constexpr std::string_view kSysopNameLabel = "Sysop's Name";

// The width of the path fields on "Filenames and Paths": the screen takes at
// most this many characters of a path.
inline constexpr std::size_t kPathFieldWidth = 40;

// The line for colour n on the colour charts: "Color 12: LIGHT RED    ".
std::string ColorChartLine(int n);

inline constexpr std::string_view kWindowXMessage =
    "        Error:  Check your X1 and X2 inputs.  X2 needs to be > X1 by 6        ";
inline constexpr std::string_view kWindowYMessage =
    "         Error:  Check your Y1 and Y2 inputs.  Y2 needs to be >= Y1           ";

// True when a file or a directory of that name exists (the DOS directory
// search finds both).
bool NameExists(FileSystem& fs, const std::string& dos_path);

}  // namespace tkw::setup
