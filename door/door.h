// The door program's state: everything one run of tkwdoor knows, held in one
// struct that the program owns and passes to its routines. The door kit keeps
// the caller record and the sysop's hot-key table; the door keeps the rest.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/exit_codes.h"
#include "common/filesystem.h"
#include "common/version.h"
#include "door/editor.h"
#include "doorkit/doorkit.h"

namespace tkw::door {

inline constexpr const char kProgramTitle[] = " Tackwright v" TKW_VERSION "   ";
static_assert(sizeof(kProgramTitle) == 20 + 1, "the status bar's title is 20 characters: pad it anew");
inline constexpr const char kTwitFileName[] = "TWITUSER.TKW";
inline constexpr const char kBadWordFileName[] = "BADWORDS.TKW";
inline constexpr const char kInUseFileName[] = "INUSE.TKW";

inline constexpr std::size_t kBadWordCount = 50;
inline constexpr std::size_t kBadWordCap = 15;
inline constexpr std::size_t kOwnMarkCount = 1000;  // display numbers 0..999

struct DoorState {
  DoorState(doorkit::DoorKit& kit, FileSystem& fs) : Kit(kit), Fs(fs) {}

  doorkit::DoorKit& Kit;
  // Every file the door reads or writes goes through this one, made in main.
  FileSystem& Fs;

  // ---- Start-up values ----
  std::vector<std::string> Args;  // the command line's parameters, without the program name
  std::string ConfigFileName;     // at most 64 characters
  std::string HomeDirectory;      // DirectoryOf(ConfigFileName)
  ConfigRecord Config;
  bool ConfigLoaded = false;
  // The drop file this run reads: the command line's, or the configured
  // one taken from HomeDirectory when relative.
  std::string DropFile;
  bool FixMode = false;
  bool IsSysop = false;
  bool InUseOwned = false;  // this run made (or took over) the in-use marker
  // --multinode: other nodes may be in the door at the same time, so the
  // limits and an edited bulletin are checked again under the lock.
  bool MultiNode = false;

  // ---- The bulletin being written ----
  bool EditMode = false;
  bool BulletinChanged = false;
  std::array<bool, kOwnMarkCount> OwnBulletinMarks{};
  int OwnBulletinCount = 0;  // the caller's bulletins when the limits were read
  BulletinRecord Bulletin;   // the working record
  // In EditMode: where the bulletin was read from and what it held then, so
  // the store can find it again.
  int EditRecordNumber = 0;
  BulletinRecord EditOriginal;
  // Record 0 as the limit check read it; BulletinCount counts the new
  // bulletin (stored count + 1) unless the edit list took that back.
  BulletinFileHeader FileHeader;

  // ---- The end of the run ----
  // What the exit routine tells the caller after it clears the screen (a
  // save that went otherwise than asked), and one more line for the
  // console after the reason (where a bulletin's text was kept), unless
  // the run's report line says it already.
  std::string CallerNote;
  std::string ExitNote;
  // A display file the save could not make or write: the exit line of
  // code 15 names it in place of the header template.
  std::string UnwrittenDisplayFile;
  // The line that names the command line's options this door does not know
  // and passed over; written where the exit line goes, never to the caller.
  std::string PassedOverLine;
  // A kept text the caller brought back into the editor (door/kept.h), and
  // whether all of it fitted; whether this run's text is safe already
  // (stored, kept, or nothing to keep), so the end keeps nothing more.
  std::string RestoredKeptText;
  bool RestoredWhole = false;
  bool TextSettled = false;
  // How long a store waits for another program's lock on the data file.
  std::chrono::milliseconds LockWait = kLockWait;

  // ---- Word lists ----
  std::array<std::string, kBadWordCount + 1> BadWordList;  // entries 1..50, upper case
  bool BadWordsLoaded = false;

  // ---- The editor's state between keys ----
  EditorState Editor;
};

// HomeDirectory + BulletinFileName, and the list files beside it.
std::string DataFilePath(const DoorState& s);
// The header template as it is opened, at start-up and at every redraw: a
// relative name from the configuration's directory, wherever the BBS
// started the door.
std::string HeaderTemplatePath(const DoorState& s);
std::string HomeFile(const DoorState& s, const char* name);

}  // namespace tkw::door

// The door's routines, declared beside the state they work on.
#include "door/access.h"          // IWYU pragma: export
#include "door/screen_routines.h"  // IWYU pragma: export
