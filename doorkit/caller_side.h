// The caller's side of the kit: the caller's line (and whether it is gone,
// or is standard input and output), the reader that turns its bytes into
// keys, what its terminal's name says DEL is, the watch on its window's
// size and the answer to the UTF-8 check. What is sent to the caller is
// CallerOutput's; ending the run when the carrier goes is the kit's.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/key_wait.h"
#include "doorkit/platform.h"
#include "term/key_reader.h"

namespace tkw::doorkit {

constexpr int kProbeWaitMs = 500;  // the longest the UTF-8 check waits for its answer

// A caller's window narrower than the screen, or shorter than the rows the
// door draws on.
bool WindowTooSmall(int columns, int rows, int needed_rows);

class CallerSide {
 public:
  explicit CallerSide(const term::MonotonicClock* clock);

  // No line, and the terminal's name not yet weighed (a new run).
  void Forget();
  void Attach(CallerLine* line, bool is_stdio) {
    line_ = line;
    if (is_stdio) is_stdio_ = true;
  }
  CallerLine* line() const { return line_; }
  // The carrier is gone: nothing more is sent, nothing more read.
  bool dead() const { return dead_; }
  void MarkDead() { dead_ = true; }
  bool is_stdio() const { return is_stdio_; }
  // A caller is on a line that is still there.
  bool OnLine(bool local_mode) const { return line_ != nullptr && !local_mode && !dead_; }
  // A caller was on a line, and its carrier is gone.
  bool Gone() const { return line_ != nullptr && dead_; }

  // How Open found the caller's line.
  enum class Opened : uint8_t {
    kNone,          // no line to be had: the run goes on locally
    kSocket,        // a socket: the terminal, if any, stays the sysop's
    kStdio,         // standard input and output: the terminal is the caller's
    kNoConnection,  // the connection the BBS listens for could not be made
  };
  // Opens the line the run was given: a connection to connect_port on
  // 127.0.0.1 when that is set (*why says why it failed), else the
  // inherited socket, else standard input and output when they can carry a
  // caller.
  Opened Open(DoorPlatform& platform, int connect_port, int socket_handle, std::string* why);

  // Reads what the line has into the key reader; false when the carrier is
  // gone (the line is then dead).
  bool Read();
  // The next key the caller typed, read in UTF-8 when *utf8. An answer to
  // the UTF-8 check after its wait (a slow line, a loaded machine) still
  // decides what comes next: it is no key, and sets *utf8.
  bool TakeKey(DoorKey* key, bool* utf8);
  // What comes in from now on is read in UTF-8 when utf8 (the UTF-8
  // check's outcome, before any key is taken).
  void SetUtf8(bool utf8) { keys_.set_utf8(utf8); }
  // What the caller sent and the door has not read is thrown away.
  void Purge(bool local_mode);
  int MillisToEscTimeout() const { return keys_.MillisToEscTimeout(); }

  // The window's size when the line tells it.
  bool Window(bool local_mode, int* columns, int* rows) const;
  // Looks at the window again; true when one too small before has grown
  // back to the screen and needed_rows.
  bool WatchWindow(bool local_mode, int needed_rows);
  // The window's rows when last looked at; 0: not known.
  int rows() const { return rows_; }

  // The UTF-8 check's request has gone out: the reader holds the caller's
  // keys until its answer, which counts for a while after the wait.
  void AwaitProbeAnswer();
  // The check's answer, when it has come: *utf8 says what it means.
  bool TakeProbeAnswer(bool* utf8);

 private:
  CallerLine* line_ = nullptr;  // null: no caller's line
  bool dead_ = false;
  bool is_stdio_ = false;  // the caller is on standard input and output
  term::KeyReader keys_;
  CallerTerminalName terminal_name_;
  bool window_small_ = false;  // below 80 x 25 when last looked at
  int rows_ = 0;
};

}  // namespace tkw::doorkit
