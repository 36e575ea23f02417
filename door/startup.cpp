#include "door/startup.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/template_check.h"
#include "common/text.h"
#include "common/version.h"
#include "door/access.h"
#include "door/door.h"
#include "door/editor.h"
#include "door/exit.h"
#include "door/header_entry.h"
#include "door/screen_routines.h"

namespace tkw::door {

namespace {

// The edit list's answer: digits only, "01" is 1. Anything else is no number.
bool ParseBulletinNumber(std::string_view text, int* n) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  int v = 0;
  for (char c : text) v = std::min(v * 10 + (c - '0'), 100'000);
  *n = v;
  return true;
}

std::string Pad3(int n) {
  std::string t = std::to_string(n);
  if (t.size() < 3) t.resize(3, ' ');
  return t;
}

}  // namespace

namespace {

// A long option's value: "--name=VALUE", or "--name" and the next argument.
// True when all_args[*i] is the option; *i then stands on its last part.
bool TakeLongOption(const std::vector<std::string>& all_args, std::string_view name, size_t* i,
                    std::string* value, std::string* error) {
  const std::string& arg = all_args[*i];
  if (arg == name) {
    if (*i + 1 >= all_args.size()) {
      *error = std::string(name) + " needs a value";
      return true;
    }
    *value = all_args[++*i];
  } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
  } else {
    return false;
  }
  if (value->empty() && error->empty()) *error = std::string(name) + " needs a value";
  return true;
}

int PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  const int port = std::stoi(text);
  return port <= 65535 ? port : 0;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& all_args) {
  CommandLine cl;
  // The character set switches may stand anywhere after CONFIG, the long
  // options anywhere; the other parameters keep their places without them.
  std::vector<std::string> args;
  for (size_t i = 0; i < all_args.size(); ++i) {
    std::string value;
    if (TakeLongOption(all_args, "--drop-file", &i, &value, &cl.Error)) {
      cl.DropFile = value;
      continue;
    }
    if (TakeLongOption(all_args, "--connect", &i, &value, &cl.Error)) {
      cl.ConnectPort = PortNumber(value);
      if (cl.ConnectPort == 0 && cl.Error.empty()) {
        cl.Error = "--connect needs a port number from 1 to 65535, not \"" + value + "\"";
      }
      continue;
    }
    if (all_args[i] == "--multinode") {
      cl.MultiNode = true;
      continue;
    }
    const std::string up = i == 0 ? std::string() : UpperCase(all_args[i]);
    if (up == "/U" || up == "-U") {
      cl.CallerCharset = CommandLine::Charset::kUtf8;
    } else if (up == "/C" || up == "-C") {
      cl.CallerCharset = CommandLine::Charset::kCp437;
    } else {
      args.push_back(all_args[i]);
    }
  }
  if (!args.empty()) {
    const std::string first = UpperCase(args[0]);
    // The path is used whole (no record stores it); the DOS program's cut to
    // 64 characters would name another file on a deep Linux board directory.
    cl.ConfigFileName = (first == "/F" || first == "-F") ? std::string(kDefaultConfigFile) : args[0];
  }
  if (args.size() >= 2) {
    const std::string mode = UpperCase(args[1]);
    cl.LocalMode = mode == "/L";
    cl.FixRequested = mode == "FIX";
  }
  if (cl.LocalMode) {
    if (args.size() == 3) cl.LocalUserName = args[2];
    if (args.size() == 4) cl.LocalUserName = args[2] + " " + args[3];
    if (cl.ConnectPort != 0 && cl.Error.empty()) cl.Error = "--connect serves a caller through the BBS, not /L";
  }
  return cl;
}

InUseMarkers InUseMarkersOf(std::string_view node, std::string_view caller) {
  InUseMarkers m;
  // A node name is digits or one letter (DORINFOn.DEF); anything else
  // names no node.
  const bool usable = !node.empty() && node.size() <= 5 &&
                      std::all_of(node.begin(), node.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
  if (usable) m.node = "INUSE" + UpperCase(node) + ".TKW";
  // The caller's name as owners are compared (upper-cased), hashed into a
  // name any file system takes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : UpperCase(caller)) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  m.caller = std::string("INUSE-") + hex + ".TKW";
  return m;
}

void FillSysopKeys(DoorState& s) {
  doorkit::DoorHotKeyTable& table = s.Kit.DoorSysopKeys;
  const std::vector<EditorKeyTable::Slot>& keys = EditorSysopKeys().slots();
  table = {};
  for (std::size_t i = 0; i < keys.size() && i < table.size(); ++i) {
    const EditorCommand command = keys[i].value;
    table[i] = {keys[i].key, [&s, command] { RunEditorCommand(s, command); }};
  }
}

Status ReadFixDropFile(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  const std::string& path = s.DropFile;
  std::vector<std::string> lines;
  Status st = ReadTextLines(s.Fs, path, &lines);
  if (!st.ok()) return st;
  doorkit::DoorCaller caller;
  st = doorkit::ParseFixDropFile(lines, path, &caller);
  if (!st.ok()) return st;
  kit.DoorSetCaller(caller);
  s.IsSysop = UpperCase(kit.DoorUserName) == UpperCase(s.Config.SysopName);
  return Status::Ok();
}

namespace {

void ChooseMode(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  if (cl.LocalMode) {
    s.IsSysop = true;
    doorkit::DoorCaller caller;
    caller.UserName = Cut(cl.LocalUserName.empty() ? s.Config.SysopName : cl.LocalUserName, layout::kNameCap);
    caller.SysopName = s.Config.SysopName;
    caller.LocalMode = true;
    caller.Security = -1;
    caller.MinutesLeft = 60;
    caller.BaudText = "0 BAUD,N,8,1";
    caller.Location = "in Front of the Monitor";
    caller.Ansi = 1;
    kit.DoorSetCaller(caller);
  } else if (cl.FixRequested && s.Fs.Exists(s.DropFile)) {
    s.FixMode = true;
    if (const Status st = ReadFixDropFile(s); !st.ok()) kit.DoorFail(st);
  } else if (const std::optional<doorkit::EndReason> end = kit.DoorReadDropFile(s.DropFile)) {
    kit.DoorEndFor(*end);
  }
}

// The rows the door draws on for the caller: the header template's (as far
// as it leaves the cursor), the prompt line's and every configured item's
// (the header's fields, the text window's corners). A template that cannot
// be read counts for nothing; its error line is shown on row 1.
int RowsTheDoorDraws(const DoorState& s) {
  int rows = kPromptRow;
  std::string bytes;
  if (ReadShownFile(s.Fs, HeaderTemplatePath(s), &bytes).ok()) rows = std::max(rows, TemplateLowestRow(bytes));
  for (std::size_t k = 1; k <= layout::kItemCount; ++k) rows = std::max<int>(rows, s.Config.ItemY[k]);
  return std::min(rows, kScreenRows);
}

// The caller's own bulletins listed and one chosen for the edit. Nothing
// when one was chosen; otherwise the end the run must take (none to edit,
// a number that is none of the list, the file error).
std::optional<doorkit::EndReason> EditList(DoorState& s) {
  using doorkit::EndReason;
  doorkit::DoorKit& kit = s.Kit;
  kit.DoorNewLine();
  kit.DoorNewLine();
  if (s.FileHeader.BulletinCount <= 1) return EndReason::WithCode(exit_code::kNoSuchBulletin);
  ReleaseNewBulletin(&s.FileHeader);

  // The list, its numbers and the bulletin chosen all come from one reading
  // of the file: a nightly run that removes bulletins meanwhile changes
  // neither what the caller chooses from nor what the editor gets.
  const std::string path = DataFilePath(s);
  std::vector<OwnBulletin> own;
  Status st = ListCallerBulletins(s.Fs, path, kit.DoorUserName, &own, &s.FileHeader);
  if (!st.ok()) return EndReason::Failed(st);
  const int stored = s.FileHeader.BulletinCount;
  int listed = 0;
  for (const OwnBulletin& b : own) {
    const int n = DisplayNumber(stored, b.RecordNumber);
    // Records behind the header's count are no bulletins (nothing shows
    // them), and the marks cover display numbers up to 999 only.
    if (n < 1 || n >= static_cast<int>(kOwnMarkCount)) continue;
    kit.DoorWriteLn(kCyanOnBlack, "Bulletin: " + Pad3(n) + " Subject: " + std::string(Trim(b.Record.Subject)));
    s.OwnBulletinMarks[static_cast<std::size_t>(n)] = true;
    ++listed;
  }
  if (listed == 0) return EndReason::WithCode(exit_code::kNoSuchBulletin);

  kit.DoorNewLine();
  kit.DoorWrite(kYellowOnBlack, "Enter bulletin number to edit => ");
  const std::string answer = kit.DoorReadLine(0, false, 3);
  int n = 0;
  if (!ParseBulletinNumber(answer, &n) || n >= static_cast<int>(kOwnMarkCount) ||
      !s.OwnBulletinMarks[static_cast<std::size_t>(n)]) {
    return EndReason::WithCode(exit_code::kNoSuchBulletin);
  }
  const int record = RecordNumber(stored, n);
  const auto chosen =
      std::find_if(own.begin(), own.end(), [record](const OwnBulletin& b) { return b.RecordNumber == record; });
  if (chosen == own.end()) return EndReason::WithCode(exit_code::kNoSuchBulletin);
  s.Bulletin = chosen->Record;
  s.EditRecordNumber = record;
  s.EditOriginal = s.Bulletin;
  s.EditMode = true;
  return std::nullopt;
}

}  // namespace

namespace {

// Fresh marks, and from here every end shows its reason.
void HookExitAndRedraw(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  s.OwnBulletinMarks.fill(false);
  kit.DoorExitHook = [&s](const doorkit::EndReason& end) { ShowExitReason(s, end); };
  // Only while the editor waits for a key of its own: a question on the
  // prompt line stays until it is answered.
  kit.DoorWindowRestoredHook = [&s] {
    if (s.Editor.Active && s.Editor.Waiting) RedrawDoorScreen(s);
  };
}

// The configuration and the bad words.
void ReadConfiguration(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  s.ConfigFileName = cl.ConfigFileName;
  s.HomeDirectory = DirectoryOf(s.ConfigFileName);
  if (s.ConfigFileName.empty() || !s.Fs.Exists(s.ConfigFileName)) kit.DoorEnd(exit_code::kFileMissing);
  // A record the setup could not have written names nothing this run may
  // create, erase or show: it is refused before anything is touched, and
  // the exit routine is not given its names either.
  ConfigRecord read;
  Status st = ReadConfigFile(s.Fs, s.ConfigFileName, &read);
  if (st.ok()) st = CheckConfig(read, s.ConfigFileName);
  if (!st.ok()) kit.DoorFail(st);
  s.Config = read;
  s.ConfigLoaded = true;
  st = LoadBadWords(s);
  if (!st.ok()) kit.DoorFail(st);
}

// The sysop's hot keys and the status bar.
void TurnOnSysopKeys(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  FillSysopKeys(s);
  kit.DoorSysopKeysOn = true;
  kit.DoorDropEarlyKeys = true;
  kit.DoorStatusLineOn = true;
  kit.DoorProgramTitle = kProgramTitle;
}

// The drop file: the command line's, or the configured one (a relative
// name from the configuration's directory). A DOOR.SYS that is not there
// is refused before the mode is chosen.
void FindDropFile(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  s.DropFile = cl.DropFile.empty() ? NameFromHome(s.HomeDirectory, s.Config.DropFilePath) : cl.DropFile;
  kit.DoorConnectPort = cl.ConnectPort;
  if (doorkit::DropFileKindOf(s.DropFile) == doorkit::DropFileKind::kDoorSys && !s.Fs.Exists(s.DropFile)) {
    kit.DoorEnd(exit_code::kDoorSysMissing);
  }
}

// Who is calling, and over which line.
void MeetCaller(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  kit.DoorClearScreen();
  ChooseMode(s, cl);
  if (!kit.DoorFossilPresent()) {
    WriteAt(kit, Place{1, 3}, kLightCyanOnBlack,
            "\xFE Warning:  Fossil not detected.  Local mode only until fossil installed!");
    kit.DoorNewLine();
    kit.DoorNewLine();
    PressEnter(kit);
  }
  kit.DoorSetColor(kCyanOnBlack);
}

// One node at a time: the in-use marker. With every node at once, the
// marker is the node's and the caller's own.
void TakeInUseMarker(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  s.MultiNode = cl.MultiNode;
  if (s.MultiNode) {
    const InUseMarkers markers = InUseMarkersOf(kit.DoorNode, kit.DoorUserName);
    kit.DoorInUseName = markers.node.empty() ? std::string() : HomeFile(s, markers.node.c_str());
    kit.DoorInUseCallerName = HomeFile(s, markers.caller.c_str());
    kit.DoorInUseNameMarksOnly = true;
  } else {
    kit.DoorInUseName = HomeFile(s, kInUseFileName);
  }
  bool busy = false;
  if (const Status st = kit.DoorCheckInUse(&busy); !st.ok()) kit.DoorFail(st);
  if (busy) kit.DoorEnd(exit_code::kInUse);
  s.InUseOwned = true;
}

// Before the first question: a data file this run cannot write (made by
// another user, on a read-only mount) or one that is damaged would only
// be found at the save, after the caller typed a whole bulletin.
void CheckDataFileWritable(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  bool busy = false;
  const Status st = CheckBulletinFileWritable(s.Fs, DataFilePath(s), s.LockWait, &busy);
  if (!st.ok() && busy) {
    // Another program held the data file past the bound: a busy board, as
    // a door in use on another node is.
    kit.DoorWriteConsoleLine("The board was busy: " + st.path() + ": " + st.cause());
    kit.DoorEnd(exit_code::kInUse);
  }
  if (!st.ok()) kit.DoorFail(st);
}

// Past this point the door only serves ANSI callers.
void SettleTerminal(DoorState& s, const CommandLine& cl) {
  doorkit::DoorKit& kit = s.Kit;
  if (kit.DoorAnsi == 0) {
    if (kit.DoorAskKey("Do you have ANSI emulation?", 3) == 'N') kit.DoorEnd(exit_code::kNoAnsi);
  }
  kit.DoorAnsi = 1;
  // Which characters the caller's terminal shows, unless the command line
  // said so.
  if (cl.CallerCharset == CommandLine::Charset::kAsk) kit.DoorProbeUtf8();
}

// A new bulletin or one of the caller's own.
void ChooseNewOrEdit(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  s.EditMode = false;
  kit.DoorClearScreen();
  int columns = 0;
  int rows = 0;
  kit.DoorWindowRows = RowsTheDoorDraws(s);
  if (kit.DoorCallerWindowTooSmall(&columns, &rows)) {
    // Said once: rows beyond a small window are lost until it grows back.
    // A window that holds everything the door draws (a terminal's status
    // line leaves 80 x 24) is no problem.
    WriteAt(kit, Place{1, 3}, kLightCyanOnBlack,
            "Your window is " + std::to_string(columns) + " x " + std::to_string(rows) + "; this door needs 80 x " +
                std::to_string(kit.DoorWindowRows) + ".");
    kit.DoorGotoXY(Place{1, 1});
  }
  kit.DoorWrite(kYellowOnBlack, "Create a new bulletin [N] or edit a previous one [P]? ");
  const doorkit::DoorKey choice = kit.DoorGetKey();
  // The Down key's scan code is the letter P; only the letter chooses.
  const std::optional<doorkit::EndReason> end =
      choice.Is('P') || choice.Is('p') ? EditList(s) : CheckNewBulletinLimits(s);
  if (end) kit.DoorEndFor(*end);
}

// Who may use the door: the twit list and the bulletin limits.
void CheckAccess(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  if (const std::optional<doorkit::EndReason> end = CheckTwitList(s)) kit.DoorEndFor(*end);
  if (const Status st = CheckBulletinLimits(s); !st.ok()) kit.DoorFail(st);
}

// The header template, then the banner.
void ShowHeaderTemplate(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  kit.DoorClearScreen();
  kit.DoorShowAnsiFile(HeaderTemplatePath(s));
  ShowPromptLine(kit, true, " Tackwright v" TKW_VERSION " \xFE bulletins for every caller \xFE Press a key to continue");
}

}  // namespace

void DoorStartUp(DoorState& s) {
  HookExitAndRedraw(s);
  const CommandLine cl = ParseCommandLine(s.Args);
  s.Kit.DoorCallerUtf8 = cl.CallerCharset == CommandLine::Charset::kUtf8;
  // A caller through --connect is on that connection, not on this terminal.
  s.Kit.DoorCallerExpected = !cl.LocalMode && cl.ConnectPort == 0;
  ReadConfiguration(s, cl);
  TurnOnSysopKeys(s);
  FindDropFile(s, cl);
  MeetCaller(s, cl);
  TakeInUseMarker(s, cl);
  CheckDataFileWritable(s);
  SettleTerminal(s, cl);
  CheckAccess(s);
  ChooseNewOrEdit(s);
  ShowHeaderTemplate(s);
}

void DoorMain(DoorState& s) {
  DoorStartUp(s);
  // The header is asked again until it passes the bad-word test.
  while (!EnterHeader(s)) {
  }
  // The editor does not return. The run ends inside its key wait: a key's
  // handler (save, abort, the sysop's hang-up) or the kit (carrier, time,
  // inactivity) calls DoorEnd, which runs the exit routine and throws
  // DoorProgramEnd up through the editor to DoorRun, which returns the code.
  EditText(s);
}

}  // namespace tkw::door
