// Keys from a script, for the toolkit's tests, benchmarks and fuzzers
// (tkw_screen_fakes); never linked into a program.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "screen/input.h"

namespace tkw::screen {

// A scripted key source for tests: keys are handed out in order; an idle
// entry makes one wait run out (Next returns kTimeout once, so the idle
// routine runs once). When the script is used up, Next reports kClosed.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& Key(const KeyEvent& key);
  ScriptedKeys& Char(uint8_t ch) { return Key(KeyEvent::Of(term::Key::Char(ch))); }
  // Each byte of text as a plain key.
  ScriptedKeys& Text(std::string_view text);
  ScriptedKeys& Ext(uint8_t scan) { return Key(KeyEvent::Of(term::Key::Extended(scan))); }
  ScriptedKeys& Enter() { return Char(13); }
  ScriptedKeys& Esc() { return Char(27); }
  ScriptedKeys& Mouse(term::MouseAction action, uint8_t button, int column, int row) {
    return Key(MouseReport(action, button, column, row));
  }
  // count idle steps before the next key.
  ScriptedKeys& Idle(int count = 1);

  KeyWait Next(int timeout_ms, KeyEvent* key) override;
  bool Waiting(int timeout_ms) override;

  bool empty() const { return script_.empty(); }
  size_t remaining() const { return script_.size(); }
  // Keys handed out so far.
  size_t taken() const { return taken_; }

 private:
  struct Entry {
    bool idle = false;
    KeyEvent key;
  };
  std::deque<Entry> script_;
  size_t taken_ = 0;
};

}  // namespace tkw::screen
