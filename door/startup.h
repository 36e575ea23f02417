// The door's start-up and main flow: command line, configuration, caller,
// in-use marker, ANSI question, access checks, the new-or-edit choice and the
// edit list, then the hand-over to the header entry and the editor.
#pragma once

#include <string>
#include <vector>

namespace tkw::door {

struct DoorState;  // door/door.h

// What the command line says, before anything is read.
struct CommandLine {
  std::string ConfigFileName;  // "" when no parameter was given
  bool LocalMode = false;
  bool FixRequested = false;  // "FIX": FixMode when the drop file exists
  std::string LocalUserName;  // "" : the sysop's name
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Fills both hot-key tables of the kit with the door's handlers.
void FillHotKeyTables(DoorState& s);

// Reads a DORINFO-style drop file the door's own way (FIX mode) into the
// kit's caller record. A file too short or with a bad number ends the run
// through the kit with the run-time error number.
void ReadFixDropFile(DoorState& s);

// Steps 1 to 19: up to the banner before the header entry. Ends the program
// (through the kit) wherever a check refuses the caller.
void DoorStartUp(DoorState& s);

// The whole flow: start-up, then the header entry and the editor. Runs
// inside doorkit::DoorRun.
void DoorMain(DoorState& s);

}  // namespace tkw::door
