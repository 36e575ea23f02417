// The door's one exit routine: every end of the program, whatever its cause,
// passes through ShowExitReason, installed as the kit's exit hook.
#pragma once

#include <string>

#include "doorkit/doorkit.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// The console message of an exit code (common/exit_codes.h); empty for a
// code without one. Code 18's message also goes to the caller.
std::string ExitMessage(const DoorState& s, int code);

// Status bar off, the in-use marker removed when this run owns it, the
// screen cleared, the reason shown, and a data file holding no bulletin
// (smaller than 2000 bytes) deleted. A failed operation has no message of
// the door's: its report line, which the kit writes next, tells the reason.
void ShowExitReason(DoorState& s, const doorkit::EndReason& end);

}  // namespace tkw::door
