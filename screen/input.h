// Where the toolkit's keys come from: the terminal through term/'s decoder,
// or a script in tests (screen/scripted_keys.h). What arrives is a
// term::KeyEvent: a key of term/keys.h (a CP437 byte, or an extended key's
// scan code) or a mouse report, which is no key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "term/key_reader.h"
#include "term/keys.h"

namespace tkw::screen {

using term::EventKind;
using term::Key;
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

// A mouse report, the cell clamped to what the report can hold.
KeyEvent MouseReport(term::MouseAction action, uint8_t button, int column, int row);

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
