// Scripted runs of the setup program on the cell model: keys handed out in
// order, idle steps, and checks that run at the moment the program next asks
// for a key, so a test can look at the screen in the middle of a dialogue.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "screen/input.h"
#include "screen/ui.h"
#include "setup/setup.h"
#include "tests/support/scratch_dir.h"

namespace tkw::setup::testing {

class ProbeKeys : public screen::KeySource {
 public:
  ProbeKeys& Key(const screen::KeyEvent& key) {
    entries_.push_back(Entry{Kind::kKey, key, {}});
    return *this;
  }
  ProbeKeys& Char(uint8_t ch) { return Key(screen::KeyEvent::Of(term::Key::Char(ch))); }
  ProbeKeys& Text(std::string_view text) {
    for (char c : text) Char(static_cast<uint8_t>(c));
    return *this;
  }
  ProbeKeys& Ext(uint8_t scan) { return Key(screen::KeyEvent::Of(term::Key::Extended(scan))); }
  ProbeKeys& Enter() { return Char(13); }
  ProbeKeys& Esc() { return Char(27); }
  ProbeKeys& Idle(int count = 1) {
    for (int i = 0; i < count; ++i) entries_.push_back(Entry{Kind::kIdle, {}, {}});
    return *this;
  }
  // Runs when the program asks for the key that follows.
  ProbeKeys& Check(std::function<void()> probe) {
    entries_.push_back(Entry{Kind::kProbe, {}, std::move(probe)});
    return *this;
  }

  screen::KeyWait Next(int timeout_ms, screen::KeyEvent* key) override {
    last_timeout_ms_ = timeout_ms;
    for (;;) {
      if (entries_.empty()) return screen::KeyWait::kClosed;
      Entry e = std::move(entries_.front());
      entries_.pop_front();
      if (e.kind == Kind::kProbe) {
        e.probe();
        continue;
      }
      if (e.kind == Kind::kIdle) {
        if (timeout_ms < 0) continue;  // nobody is idling: nothing to run out
        return screen::KeyWait::kTimeout;
      }
      *key = e.key;
      return screen::KeyWait::kKey;
    }
  }
  bool Waiting(int) override {
    for (const Entry& e : entries_) {
      if (e.kind == Kind::kProbe) continue;
      return e.kind == Kind::kKey;
    }
    return true;  // the script has ended: waits stop
  }
  bool empty() const { return entries_.empty(); }
  // The time-out of the wait that is asking for a key (-1: no time-out, no
  // idle routine to run).
  int last_timeout_ms() const { return last_timeout_ms_; }

 private:
  enum class Kind { kKey, kIdle, kProbe };
  struct Entry {
    Kind kind;
    screen::KeyEvent key;
    std::function<void()> probe;
  };
  std::deque<Entry> entries_;
  int last_timeout_ms_ = -1;
};

// The scratch directory and whole-file helpers of every test.
using ::tkw::testing::PathExists;
using ::tkw::testing::ReadBytes;
using ::tkw::testing::ScratchDir;
using ::tkw::testing::WriteBytes;

}  // namespace tkw::setup::testing
