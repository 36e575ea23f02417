/*
 * Sends the gathered output to the console and finally restores it.
 */
#include "doorkit/local_screen.h"

namespace tkw::doorkit {

void LocalScreen::Flush() {
  if (!console_ || pending_.empty()) return;
  std::string out;
  out.swap(pending_);
  console_->Write(out);
}

// Leaves pending_ unsent, so Flush has to come first.
void LocalScreen::Restore() {
  if (!console_) return;
  if (const std::string back = bar_.Restore(); !back.empty()) console_->Write(back);
  console_->Restore();
}

}  // namespace tkw::doorkit
