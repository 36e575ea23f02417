// Where the toolkit's keys come from: the terminal through term/'s decoder,
// or a script in tests. Keys are the PC codes of term/keys.h (a CP437 byte,
// or an extended key's scan code) plus mouse reports.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "term/key_reader.h"
#include "term/keys.h"

namespace tkw::screen {

using term::KeyEvent;

enum class KeyWait : uint8_t {
  kKey,      // a key was read
  kTimeout,  // nothing within the time
  kClosed,   // the input has ended (terminal gone, script used up)
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits at most timeout_ms (negative: without limit) for the next key and
  // takes it.
  virtual KeyWait Next(int timeout_ms, KeyEvent* key) = 0;
  // Waits at most timeout_ms (0: only look) until a key is waiting, without
  // taking it. True when one is, or when the input has ended (so that
  // waits stop and the next Next reports the end).
  virtual bool Waiting(int timeout_ms) = 0;
};

// Helpers for building key events.
KeyEvent CharKey(uint8_t ch);
KeyEvent ExtKey(uint8_t scan);
KeyEvent MouseKey(term::MouseAction action, uint8_t button, int column, int row);

// A scripted key source for tests: keys are handed out in order; an idle
// entry makes one wait run out (Next returns kTimeout once, so the idle
// routine runs once). When the script is used up, Next reports kClosed.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& Key(const KeyEvent& key);
  ScriptedKeys& Char(uint8_t ch) { return Key(CharKey(ch)); }
  // Each byte of text as a plain key.
  ScriptedKeys& Text(std::string_view text);
  ScriptedKeys& Ext(uint8_t scan) { return Key(ExtKey(scan)); }
  ScriptedKeys& Enter() { return Char(13); }
  ScriptedKeys& Esc() { return Char(27); }
  ScriptedKeys& Mouse(term::MouseAction action, uint8_t button, int column, int row) {
    return Key(MouseKey(action, button, column, row));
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

// Keys from a terminal (or any byte stream) through term/'s KeyReader: a
// sequence left incomplete for 50 ms is settled as term/ decides (a lone
// ESC is the key 27). End of file, a hang-up or a read error closes the
// source. Waits use poll(); it never spins. Does not own the descriptor.
class TerminalKeys : public KeySource {
 public:
  TerminalKeys(int fd, bool utf8);

  KeyWait Next(int timeout_ms, KeyEvent* key) override;
  bool Waiting(int timeout_ms) override;

  bool closed() const { return closed_; }

 private:
  // Reads into lookahead_ within timeout_ms; true when a key is there.
  bool Fill(int timeout_ms);

  term::SteadyClock clock_;
  term::FdByteSource source_;
  term::KeyReader reader_;
  bool has_lookahead_ = false;
  KeyEvent lookahead_;
  bool closed_ = false;
};

}  // namespace tkw::screen
