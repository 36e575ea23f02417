// The end of a run, as the kit keeps it: it happens once, whatever asks for
// it again on the way (the exit hook, a hot-key handler, a hang-up); the
// exit hook runs once whatever it meets; and an end is the board's fault
// or not by what ended the run. The kit does what the end sends to the
// caller's line and the local console; this keeps the end's own state.
#pragma once

#include <functional>
#include <string>

#include "doorkit/end_reason.h"

namespace tkw::doorkit {

// Thrown when the end is done, to unwind the flow up to DoorRun.
struct DoorProgramEnd {
  int code;
};

// The ends that the board's set-up brings about, whoever calls: a failed
// file operation, a file the run starts from that is missing or unusable.
// The sysop has to act on these; the caller can only come back later.
bool IsBoardFault(const EndReason& end);

class DoorExitProcedure {
 public:
  // Starts the end for the reason: false when an end is under way already
  // (its code stands, and the new one is dropped).
  bool Begin(const EndReason& reason);
  // Runs the hook, when there is one, with the reason. An end asked for
  // inside it keeps the first code; a failure inside it is only reported,
  // in *report unless that holds a report already.
  static void RunHook(const std::function<void(const EndReason&)>& hook, const EndReason& reason,
                      std::string* report);

  bool ending() const { return ending_; }
  int code() const { return code_; }
  bool board_fault() const { return board_fault_; }

 private:
  bool ending_ = false;
  bool board_fault_ = false;
  int code_ = 0;
};

}  // namespace tkw::doorkit
