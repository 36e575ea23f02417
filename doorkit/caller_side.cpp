#include "doorkit/caller_side.h"

#include <algorithm>

#include "common/places.h"
#include "term/utf8_check.h"

namespace tkw::doorkit {
namespace {

// The caller's line is a network: the rest of a key's sequence may come in
// a later packet. A sequence whose next byte has not come for this long is
// read as far as it got.
constexpr int kLineSequenceTimeoutMs = 300;
// How long after the check a late answer still counts. Later, a report of
// the same form is far more likely a key (xterm's Shift-F3 is ESC [1;2R)
// than an answer, and must not switch the character set in mid-session.
constexpr int kLateProbeAnswerMs = 10000;

}  // namespace

bool WindowTooSmall(int columns, int rows, int needed_rows) {
  return columns < kScreenColumns || rows < std::clamp(needed_rows, 1, kScreenRows);
}

CallerSide::CallerSide(const term::MonotonicClock* clock)
    : keys_(clock, term::DecodeOptions{.alt_letters = false, .nul_key = true, .doorway = true, .utf8_letters = true},
            kLineSequenceTimeoutMs) {
  keys_.set_del_meaning(term::DelMeaning::kFirstEraseDecides);
}

void CallerSide::Forget() {
  line_ = nullptr;
  terminal_name_.Reset();
  keys_.set_del_meaning(term::DelMeaning::kFirstEraseDecides);
}

CallerSide::Opened CallerSide::Open(DoorPlatform& platform, int connect_port, int socket_handle, std::string* why) {
  if (connect_port > 0) {
    Attach(platform.ConnectLine(connect_port, why), false);
    return line_ ? Opened::kSocket : Opened::kNoConnection;
  }
  if (socket_handle >= 0) {
    Attach(platform.SocketLine(socket_handle), false);
    if (line_) return Opened::kSocket;
  }
  CallerLine* stdio = platform.StdioLine();
  if (!stdio) return Opened::kNone;
  Attach(stdio, true);
  return Opened::kStdio;
}

bool CallerSide::Read() {
  std::string bytes;
  const bool carrier = line_->Read(&bytes);
  keys_.Feed(bytes);
  if (!carrier) {
    dead_ = true;
    return false;
  }
  if (!terminal_name_.Settled()) {
    const std::string type = line_->TerminalType();
    if (!type.empty()) {
      if (const auto meaning = terminal_name_.Weigh(type, line_->TerminalTypeIsCallers())) {
        keys_.set_del_meaning(*meaning);
      }
    }
  }
  return true;
}

bool CallerSide::TakeKey(DoorKey* key, bool* utf8) {
  keys_.set_utf8(*utf8);
  term::KeyEvent event;
  for (;;) {
    while (keys_.Next(&event)) {
      if (!event.key.none()) {
        *key = DoorKey{event.key, /*Local=*/false};
        return true;
      }
    }
    if (!TakeProbeAnswer(utf8)) return false;
  }
}

void CallerSide::Purge(bool local_mode) {
  keys_.Purge();
  if (line_ && !local_mode) line_->Purge();
}

bool CallerSide::Window(bool local_mode, int* columns, int* rows) const {
  return OnLine(local_mode) && line_->WindowSize(columns, rows);
}

bool CallerSide::WatchWindow(bool local_mode, int needed_rows) {
  int columns = 0;
  int rows = 0;
  rows_ = 0;
  if (!Window(local_mode, &columns, &rows)) return false;
  rows_ = rows;
  const bool small = WindowTooSmall(columns, rows, needed_rows);
  const bool restored = window_small_ && !small;
  window_small_ = small;
  return restored;
}

void CallerSide::AwaitProbeAnswer() { keys_.AwaitCursorReply(kProbeWaitMs, kProbeWaitMs + kLateProbeAnswerMs); }

bool CallerSide::TakeProbeAnswer(bool* utf8) {
  term::CursorPosition at;
  if (!keys_.TakeCursorReply(&at)) return false;
  *utf8 = term::Utf8CheckAnswer(at.column);
  keys_.set_utf8(*utf8);
  return true;
}

}  // namespace tkw::doorkit
