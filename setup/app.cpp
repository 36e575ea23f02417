// The run of the setup program: the configuration's name, the main menu and
// its loop, and the save at the end.
#include "common/board_files.h"
#include "common/config.h"
#include "common/text.h"
#include "setup/save.h"
#include "setup/setup.h"

namespace tkw::setup {

ConfigArgument ConfigArgumentFromArgs(int argc, const char* const* argv) {
  ConfigArgument arg;
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return arg;
  const std::string given = argv[1];
  const std::size_t last = given.find_last_of("\\/");
  arg.Directory = last == std::string::npos ? std::string() : given.substr(0, last + 1);
  arg.Name = last == std::string::npos ? given : given.substr(last + 1);
  // The name box and the record's own file name fields hold 12 characters;
  // cutting a longer name would edit, and save, a file nobody named.
  if (arg.Name.empty()) {
    arg.Error = "tkwsetup: " + given + ": names a directory, not a configuration file";
  } else if (arg.Name.size() > kConfigFileNameCap) {
    arg.Error = "tkwsetup: " + arg.Name + ": a configuration file name has at most " +
                std::to_string(kConfigFileNameCap) + " characters";
  }
  return arg;
}

bool NameExists(FileSystem& fs, const std::string& dos_path) {
  if (dos_path.empty()) return false;
  FileInfo info;
  return fs.Stat(dos_path, &info).ok() && info.kind != FileKind::kMissing;
}

Status SelectConfigFile(SetupState& st, const std::string& command_line_name) {
  DrawSetupFrame(st.Ui.screen(), "", kMenuBackground);
  st.ConfigFileName = command_line_name;
  FileSystem& fs = st.Platform.Files;
  FileInfo info;
  if (!st.ConfigFileName.empty() && fs.Stat(st.ConfigFileName, &info).ok() && info.kind != FileKind::kMissing) {
    // Only a regular file holds a record; opening a pipe of that name would
    // wait for a writer that never comes.
    // A board's directory is the usual slip: name the file that was meant.
    if (info.kind == FileKind::kDirectory) {
      std::string dir = st.ConfigFileName;
      if (dir.back() != '/' && dir.back() != '\\') dir += '/';
      return Status::Error(dos_error::kAccessDenied, st.ConfigFileName,
                           "is a directory, not a configuration file (the one in it: " + dir + "CONFIG.TKW)");
    }
    if (info.kind != FileKind::kRegular) {
      return Status::Error(dos_error::kAccessDenied, st.ConfigFileName, "not a regular file");
    }
    Status read = ReadConfigFile(fs, st.ConfigFileName, &st.Config);
    if (!read.ok()) return read;
    st.Choices = ChoiceTextsFromRecord(st.Config);
    return Status::Ok();
  }
  screen::InputBox box;
  box.frame = Area{20, 11, 59, 13};
  box.border = screen::BoxStyle::kSolid;
  box.box_attr = screen::Attr(14, 1);
  box.prompt = " New configuration file? ";
  box.prompt_at = Place{21, 12};
  box.prompt_attr = screen::Attr(15, 1);
  box.input_at = Place{46, 12};
  box.width = static_cast<int>(kConfigFileNameCap);
  box.input_attr = screen::Attr(15, 0);
  std::string name = st.ConfigFileName;
  // An empty name could never be saved; it keeps the name it had.
  if (screen::RunInputBox(st.Ui, box, &name) && !name.empty()) st.ConfigFileName = name;
  SetBooleansExactly(st.Choices, &st.Config);
  return Status::Ok();
}

void BuildMainMenu(SetupState& st) {
  st.MainMenu.heading = "Main Menu";
  st.MainMenu.items = {std::string(kSysopNameLabel), "Filenames & Paths", "Locations & Colors",
                       "Bulletin Parameters", "Exit Messages", "Preview Bulletin", "Save Configuration"};
  st.MainMenu.border = screen::BoxStyle::kSolid;
  st.MainMenu.colors = screen::MenuColors{};
}

namespace {

void SetMenuIdleRoutine(SetupState& st) {
  screen::Ui& ui = st.Ui;
  // The letters pause 60 ms on their own; the keyboard wait adds only a
  // short poll between steps.
  ui.SetIdleRoutine(
      [&st, &ui]() {
        MenuIdleAnimation(
            st.Animation, ui.screen(), [&ui]() { ui.Refresh(); }, [&ui](int ms) { return ui.WaitKeyFor(ms); });
      },
      1);
}

}  // namespace

void InstallMenuAnimation(SetupState& st) {
  st.AnimationInstalled = true;
  SetMenuIdleRoutine(st);
}

bool ShowMainMenu(SetupState& st) {
  st.Animation.Active = true;
  // The letters wander only here. Elsewhere their routine would return at
  // once, yet the keyboard wait would still wake every millisecond to run
  // it; without it the other screens wait for keys asleep.
  if (st.AnimationInstalled) SetMenuIdleRoutine(st);
  DrawSetupFrame(st.Ui.screen(), "", kMenuBackground);
  int current = st.CurrentEntry;
  const screen::MenuResult result = screen::RunMenu(st.Ui, st.MainMenu, &current);
  st.Animation.Active = false;
  if (st.AnimationInstalled) st.Ui.SetIdleRoutine({});
  if (result == screen::MenuResult::kEscape) return false;
  st.CurrentEntry = current;
  return true;
}

namespace {

// The last menu entry: the configuration written, and the program's end.
// False when the display files' names stop the save (the sysop stays in the
// menu to fix them).
bool SaveAndEnd(SetupState& st, SetupResult* result) {
  // A display file named as another file of the board would destroy
  // that file at the next regeneration: the sysop fixes the name first.
  if (Status clash = CheckDisplayFileNames(st.Platform.Files, st.Config, DirectoryOf(st.ConfigFileName), st.ConfigFileName);
      !clash.ok()) {
    screen::MessageBox(st.Ui, {2, 11}, {15, 4}, "Not saved: " + clash.path() + " " + clash.cause() + ".");
    return false;
  }
  const SaveResult save =
      SaveConfiguration(st.Platform.Files, st.ConfigFileName, st.Choices, &st.Config, *st.Platform.Clock);
  if (save.outcome == SaveOutcome::kCannotCreate) {
    result->End = SetupEnd::kSaveRefused;
    result->Failure = save.status;
    // The name alone leaves the sysop guessing between a missing
    // directory, the rights and a full disk.
    result->ConsoleLine = "Error saving to file: " + st.ConfigFileName + ": " + save.status.cause();
  } else if (save.outcome == SaveOutcome::kFailed) {
    result->End = SetupEnd::kFailed;
    result->Failure = save.status;
  } else {
    result->End = SetupEnd::kSaved;
  }
  return true;
}

// Told before the first edit, as the door tells of a data file it cannot
// write before its first question: an hour of edits must not meet "Error
// saving" only at the end. The sysop may still look and preview.
void WarnOfSaveProblem(SetupState& st) {
  const SaveProblem problem = CheckSaveAhead(st.Platform.Files, st.ConfigFileName);
  if (problem.what.empty() || st.Ui.input_closed()) return;
  screen::Screen& s = st.Ui.screen();
  const screen::SavedScreen saved = s.Save();
  const std::string first = st.ConfigFileName + ": " + problem.what;
  const std::string second = problem.consequence + "  Press a key.";
  const Area box{2, 10, 79, 14};
  s.Box(box, screen::BoxStyle::kSolid, {15, 4}, true);
  s.WriteAt(Place{4, 11}, {15, 4}, first.substr(0, 74));
  s.WriteAt(Place{4, 13}, {15, 4}, second.substr(0, 74));
  st.Ui.WaitAnyKey();
  s.RestoreRect(saved, box);
}

enum class UnsavedAnswer { kSave, kDrop, kStay };

// Esc at the menu used to drop every change without a word; an hour of
// colours and messages is one key away from lost. Y saves, N leaves
// without saving, Esc (or the right button) goes back to the menu. With the
// input gone there is nobody to ask, and nothing is written.
UnsavedAnswer AskAboutUnsavedChanges(SetupState& st) {
  if (st.Ui.input_closed()) return UnsavedAnswer::kDrop;
  screen::Screen& s = st.Ui.screen();
  const screen::SavedScreen saved = s.Save();
  constexpr std::string_view kText = "Changes not saved.  Save them now? (Y/N, Esc: back to the menu)";
  const Area box{7, 11, 7 + static_cast<int>(kText.size()) + 3, 13};
  s.Box(box, screen::BoxStyle::kSolid, {15, 4}, true);
  s.WriteAt(Place{box.Left + 2, 12}, {15, 4}, kText);
  UnsavedAnswer answer = UnsavedAnswer::kStay;
  for (;;) {
    const screen::KeyEvent event = st.Ui.WaitAnyKey();
    const term::Key key = event.key;
    if (st.Ui.input_closed()) {
      answer = UnsavedAnswer::kDrop;
      break;
    }
    if (key.Is('y') || key.Is('Y')) {
      answer = UnsavedAnswer::kSave;
      break;
    }
    if (key.Is('n') || key.Is('N')) {
      answer = UnsavedAnswer::kDrop;
      break;
    }
    if (key.Is(27) || screen::IsMousePress(event, 2)) break;
  }
  s.RestoreRect(saved, box);
  return answer;
}

}  // namespace

SetupResult RunSetup(SetupState& st, const std::string& command_line_name) {
  SetupResult result;
  SetConfigDefaults(&st.Config);
  st.Choices = DefaultChoiceTexts();
  DrawSetupFrame(st.Ui.screen(), "", kMenuBackground);

  Status selected = SelectConfigFile(st, command_line_name);
  if (!selected.ok()) {
    result.End = SetupEnd::kFailed;
    result.Failure = selected;
    return result;
  }
  WarnOfSaveProblem(st);
  BuildForms(st);
  BuildMainMenu(st);
  // The door and the nightly run refuse a configuration the setup could not
  // have written, and send the sysop here: it opens all the same, so that
  // it can be mended, and says first what to mend.
  if (std::string problem = ConfigProblem(st.Config); !problem.empty()) {
    problem[0] = UpperAscii(problem[0]);
    screen::MessageBox(st.Ui, {1, 11}, {15, 4}, problem + ".");
  }

  st.Animation = StartAnimation(st.Platform.Seed);
  InstallMenuAnimation(st);
  // What a save would write differs from the file once either changes.
  const ConfigRecord loaded = st.Config;
  const ChoiceTexts loaded_choices = st.Choices;

  for (;;) {
    bool saved = false;
    if (!ShowMainMenu(st)) {
      if (st.Config == loaded && st.Choices == loaded_choices) break;
      const UnsavedAnswer answer = AskAboutUnsavedChanges(st);
      if (answer == UnsavedAnswer::kDrop) break;
      if (answer == UnsavedAnswer::kSave && SaveAndEnd(st, &result)) break;
      continue;
    }
    switch (st.CurrentEntry) {
      case kEntrySysopName:
        RunSysopNameScreen(st);
        break;
      case kEntryFilenames:
        RunFilenamesScreen(st);
        break;
      case kEntryColors:
        RunColorsScreen(st);
        break;
      case kEntryParameters:
        RunParametersScreen(st);
        break;
      case kEntryExitMessages:
        RunExitMessagesScreen(st);
        break;
      case kEntryPreview:
        RunPreview(st);
        break;
      case kEntrySave:
        saved = SaveAndEnd(st, &result);
        break;
      default:
        break;
    }
    if (saved) break;
  }
  st.Ui.SetIdleRoutine({});
  st.Ui.screen().Clear();
  st.Ui.Refresh();
  return result;
}

}  // namespace tkw::setup
