#include "screen/input.h"

#include <algorithm>

namespace tkw::screen {

KeyEvent MouseReport(term::MouseAction action, uint8_t button, int column, int row) {
  KeyEvent event;
  event.what = EventKind::kMouseReport;
  event.mouse_action = action;
  event.mouse_button = button;
  event.column = static_cast<uint16_t>(std::clamp(column, 0, 0xFFFF));
  event.row = static_cast<uint16_t>(std::clamp(row, 0, 0xFFFF));
  return event;
}

TerminalKeys::TerminalKeys(int fd, bool utf8) : source_(fd), reader_(&clock_, utf8) {}

bool TerminalKeys::Fill(int timeout_ms) {
  if (has_lookahead_) return true;
  if (closed_) return false;
  KeyEvent key;
  switch (term::ReadKey(&reader_, &source_, timeout_ms, &key)) {
    case term::KeyReadResult::kKey:
      lookahead_ = key;
      has_lookahead_ = true;
      return true;
    case term::KeyReadResult::kTimeout:
      return false;
    case term::KeyReadResult::kEof:
    case term::KeyReadResult::kError:
      closed_ = true;
      return false;
  }
  return false;
}

KeyWait TerminalKeys::Next(int timeout_ms, KeyEvent* key) {
  if (!Fill(timeout_ms)) return closed_ ? KeyWait::kClosed : KeyWait::kTimeout;
  *key = lookahead_;
  has_lookahead_ = false;
  return KeyWait::kKey;
}

bool TerminalKeys::Waiting(int timeout_ms) { return Fill(timeout_ms) || closed_; }

}  // namespace tkw::screen
