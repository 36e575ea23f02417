// The door's start-up and main flow: command line, configuration, caller,
// in-use marker, ANSI question, access checks, the new-or-edit choice and the
// edit list, then the hand-over to the header entry and the editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fileio.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// What the command line says, before anything is read.
struct CommandLine {
  std::string ConfigFileName;  // "" when no parameter was given
  bool LocalMode = false;
  bool FixRequested = false;  // "FIX": FixMode when the drop file exists
  std::string LocalUserName;  // "" : the sysop's name
  // The caller's character set: /U (or -U) UTF-8, /C (or -C) CP437,
  // anywhere after CONFIG; without either the door asks the terminal.
  enum class Charset : uint8_t { kAsk, kCp437, kUtf8 };
  Charset CallerCharset = Charset::kAsk;
  // --drop-file PATH (or --drop-file=PATH), anywhere: the drop file of this
  // run in place of the configuration's DropFilePath, so that one
  // configuration serves every node; "" : the configured one.
  std::string DropFile;
  // --connect PORT (or --connect=PORT), anywhere: the caller's line is a
  // connection to that port on 127.0.0.1 (1-65535); 0: none.
  int ConnectPort = 0;
  // --multinode, anywhere: callers on several nodes in the door at once.
  bool MultiNode = false;
  // What is wrong with the options ("" : nothing); the door then does not
  // start.
  std::string Error;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// With --multinode, the in-use markers' names in the board directory: the
// node's, "INUSE<node>.TKW" ("" when the drop file names no node), and the
// caller's, "INUSE-<hash of the upper-cased name>.TKW", so that one caller
// on two nodes is still told the door is busy.
struct InUseMarkers {
  std::string node;
  std::string caller;
};
InUseMarkers InUseMarkersOf(std::string_view node, std::string_view caller);

// Fills the kit's sysop hot-key table from the editor's sysop keys
// (door/editor.h), every slot carrying out its command through
// RunEditorCommand. The caller's keys are the editor's own to map.
void FillSysopKeys(DoorState& s);

// Reads the run's drop file the FIX way (doorkit::ParseFixDropFile) into
// the kit's caller record; the file error when it cannot be read or parsed.
[[nodiscard]] Status ReadFixDropFile(DoorState& s);

// Everything before the header entry: the command line, the configuration
// and the bad words; the hot keys and status bar; the drop file and the
// caller's line; the in-use marker; the ANSI question; the twit list and the
// limits; new bulletin or edit list; then the header template and the banner.
// Ends the program (through the kit) wherever a check refuses the caller.
void DoorStartUp(DoorState& s);

// The whole flow: start-up, then the header entry and the editor. Runs
// inside doorkit::DoorRun.
void DoorMain(DoorState& s);

}  // namespace tkw::door
