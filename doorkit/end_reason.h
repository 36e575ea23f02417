// Why a run of the door ends, as the kit's exit procedure and whatever
// hands an end up to it say it.
#pragma once

#include <cstdint>

#include "common/fileio.h"

namespace tkw::doorkit {

// Why the program ends, as the exit hook is told: an exit code of the table
// in common/exit_codes.h, or a failed operation, whose DOS error number is
// the code and whose report line the kit writes after the hook. The two are
// told apart by what ended the run, never by the number.
struct EndReason {
  uint8_t code = 0;
  Status failure;  // ok unless a failed operation ends the run
  // The end with an exit code of the table.
  static EndReason WithCode(int code) { return EndReason{static_cast<uint8_t>(code & 0xFF), Status::Ok()}; }
  // The end of a failed operation: its error number is the code.
  static EndReason Failed(const Status& status) {
    return EndReason{static_cast<uint8_t>(status.code() & 0xFF), status};
  }
};

}  // namespace tkw::doorkit
