// The kit's platform on a real Linux machine: the program's terminal as the
// local console (raw mode, UTF-8 or CP437 per locale), standard input and
// output or an inherited telnet socket as the caller's line, the system
// clock, poll() for the wait, and SIGHUP/SIGTERM as a hang-up.
#pragma once

#include <memory>

#include "doorkit/platform.h"

namespace tkw::doorkit {

// Installs the handlers of SIGHUP, SIGTERM, SIGINT and SIGQUIT (they mark
// a hang-up that the kit's waits and writes act on) and ignores SIGPIPE, so a broken pipe
// shows as a failed write, that is a lost carrier, and SIGXFSZ, so a
// file-size limit shows as a failed file write. Called once by main.
void InstallDoorSignals();

// A caller who takes no byte for this long is gone: the write gives up and
// the kit ends the run as a lost carrier, rather than the node hanging in
// the write for ever.
inline constexpr int kWriteStallMs = 60'000;

// The real machine. Restores the terminal when destroyed (the kit restores
// it at every end already; this is the safety net). Every write (to the
// caller's line, the console, standard error) gives up after
// write_stall_ms without progress, measured on the platform's clock.
std::unique_ptr<DoorPlatform> MakeRealDoorPlatform(int write_stall_ms = kWriteStallMs);

}  // namespace tkw::doorkit
