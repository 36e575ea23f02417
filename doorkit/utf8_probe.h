// The kit's question to the caller's terminal whether it shows UTF-8
// (term/utf8_check.h), asked over the caller's line and answered within
// kProbeWaitMs. Keys typed meanwhile are held by the caller's reader and
// read once the character set is known; an answer that comes later still
// counts for what is sent from then on.
#pragma once

#include <cstdint>

#include "doorkit/caller_side.h"
#include "doorkit/output.h"
#include "doorkit/platform.h"

namespace tkw::doorkit {

enum class ProbeEnd : uint8_t {
  kDone,        // *utf8 holds the answer: false when none came in time
  kCallerGone,  // the carrier went, or a hang-up came, while it waited
};

// Asks, waits, and erases what the question showed. *utf8 is the flag the
// output converts by (the question itself goes out as raw bytes); the
// caller's reader reads in what it says from then on.
ProbeEnd ProbeCallerUtf8(DoorPlatform& platform, CallerSide& side, DoorOutput& out, bool* utf8);

}  // namespace tkw::doorkit
