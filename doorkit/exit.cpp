#include "doorkit/exit.h"

#include <exception>

#include "common/exit_codes.h"

namespace tkw::doorkit {

bool IsBoardFault(const EndReason& end) {
  if (!end.failure.ok()) return true;
  switch (end.code) {
    case exit_code::kDropFileMissing:
    case exit_code::kDirectoryError:
    case exit_code::kDoorSysMissing:
    case exit_code::kFileMissing:
    case exit_code::kTemplateCopyFailed:
      return true;
    default:
      return false;
  }
}

bool DoorExitProcedure::Begin(const EndReason& reason) {
  if (ending_) return false;
  ending_ = true;
  code_ = reason.code;
  board_fault_ = IsBoardFault(reason);
  return true;
}

void DoorExitProcedure::RunHook(const std::function<void(const EndReason&)>& hook, const EndReason& reason,
                                std::string* report) {
  if (!hook) return;
  // A copy: the hook may change the kit's own while it runs.
  const std::function<void(const EndReason&)> run = hook;
  try {
    run(reason);
  } catch (const DoorProgramEnd&) {
  } catch (const std::exception& e) {
    if (report->empty()) *report = std::string("Exit routine failed: ") + e.what();
  }
}

}  // namespace tkw::doorkit
