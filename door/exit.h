// The door's one exit routine: every end of the program, whatever its cause,
// passes through ShowExitReason, installed as the kit's exit hook.
#pragma once

#include <cstdint>
#include <string>

namespace tkw::door {

struct DoorState;  // door/door.h

// The console message of an exit code; empty for a code without one. Code
// 18's message also goes to the caller.
std::string ExitMessage(const DoorState& s, int code);

// Status bar off, the in-use marker removed when this run owns it, the
// screen cleared, the reason shown, and a data file holding no bulletin
// (smaller than 2000 bytes) deleted.
void ShowExitReason(DoorState& s, std::uint8_t code);

}  // namespace tkw::door
