#include "doorkit/fakes.h"

#include <algorithm>
#include <limits>

namespace tkw::doorkit {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Moves what is due from the script into *bytes; false once a due hang-up
// has been met.
bool TakeDue(std::deque<ScriptedInput>& script, int64_t now, std::string* bytes, bool* open) {
  while (*open && !script.empty() && script.front().at_ms <= now) {
    *bytes += script.front().bytes;
    if (script.front().hang_up) *open = false;
    script.pop_front();
  }
  return *open;
}

void Insert(std::deque<ScriptedInput>& script, ScriptedInput input) {
  auto it = std::upper_bound(script.begin(), script.end(), input.at_ms,
                             [](int64_t at, const ScriptedInput& s) { return at < s.at_ms; });
  script.insert(it, std::move(input));
}

bool IsDue(const std::deque<ScriptedInput>& script, int64_t now) {
  return !script.empty() && script.front().at_ms <= now;
}

int64_t Next(const std::deque<ScriptedInput>& script) { return script.empty() ? kNever : script.front().at_ms; }

}  // namespace

bool FakeLine::Read(std::string* bytes) { return TakeDue(script_, clock_.now_ms(), bytes, &carrier_); }

bool FakeLine::Write(std::string_view bytes) {
  if (!carrier_ || writes_broken_) return false;
  if (!bytes.empty()) {
    sent += bytes;
    ++writes;
    if (!cursor_report.empty() && bytes.find("\x1b[6n") != std::string_view::npos) Send(cursor_report);
  }
  return true;
}

void FakeLine::Purge() {
  ++purges;
  std::string dropped;
  TakeDue(script_, clock_.now_ms(), &dropped, &carrier_);
}

void FakeLine::SendAt(int64_t at_ms, std::string_view bytes) { Insert(script_, {at_ms, std::string(bytes), false}); }
void FakeLine::HangUpAt(int64_t at_ms) { Insert(script_, {at_ms, std::string(), true}); }
bool FakeLine::Due() const { return IsDue(script_, clock_.now_ms()); }
int64_t FakeLine::NextAt() const { return Next(script_); }

bool FakeConsole::ReadKeys(std::string* bytes) { return TakeDue(script_, clock_.now_ms(), bytes, &open_); }
void FakeConsole::TypeAt(int64_t at_ms, std::string_view bytes) { Insert(script_, {at_ms, std::string(bytes), false}); }
void FakeConsole::CloseKeyboardAt(int64_t at_ms) { Insert(script_, {at_ms, std::string(), true}); }
bool FakeConsole::Due() const { return IsDue(script_, clock_.now_ms()); }
int64_t FakeConsole::NextAt() const { return Next(script_); }

void FakeDoorPlatform::Wait(CallerLine* waited_line, LocalConsole* waited_console, int timeout_ms) {
  ++waits;
  longest_wait_ms = std::max(longest_wait_ms, timeout_ms);
  int64_t next = kNever;
  for (const FakeLine* l : {&line, &socket_line}) {
    if (waited_line == l) {
      if (l->Due()) return;
      next = std::min(next, l->NextAt());
    }
  }
  if (waited_console == &console) {
    if (console.Due()) return;
    next = std::min(next, console.NextAt());
  }
  const int64_t until = std::min<int64_t>(clock.now_ms() + timeout_ms, next);
  waited_ms += until - clock.now_ms();
  clock.Advance(until - clock.now_ms());
}

}  // namespace tkw::doorkit
