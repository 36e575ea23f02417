// The local terminal: its character set, raw mode and size.
#pragma once

#include <termios.h>

#include <string_view>

namespace tkw::term {

// True when a character set name (as nl_langinfo(CODESET) gives it) is UTF-8.
bool CodesetIsUtf8(std::string_view codeset);

// True when a locale name ("C.UTF-8", "de_DE.utf8@euro") names UTF-8.
bool LocaleNameIsUtf8(std::string_view name);

// True when the environment's locale (LC_ALL, then LC_CTYPE, then LANG)
// uses UTF-8. The program's own locale is left as it was, so byte-wise
// routines such as toupper keep their "C" behaviour.
bool LocaleIsUtf8();

bool IsTerminal(int fd);

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// The terminal's size in character cells; 0 or errno (ENOTTY for a file or
// pipe, EINVAL when the terminal reports no size).
int GetTerminalSize(int fd, TerminalSize* size);

// A terminal in raw mode for as long as the object lives: no echo, no line
// editing, no signal keys (Ctrl-C, Ctrl-Z, Ctrl-\ are plain bytes), no flow
// control (Ctrl-S, Ctrl-Q), no output processing (bytes go out as written),
// 8-bit characters; a read returns as soon as one byte is there, which is
// what a poll() loop wants. The saved modes come back when the object is
// destroyed or Restore is called, and also through
// RestoreTerminalsFromSignal on a path that cannot run destructors.
class RawMode {
 public:
  RawMode() = default;
  ~RawMode() { Restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Puts fd in raw mode; 0 or errno (ENOTTY when fd is no terminal). A
  // second Enter while active restores the first terminal first.
  int Enter(int fd);
  void Restore();
  bool active() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int slot_ = -1;  // entry in the table the signal path restores from
  termios saved_{};
};

// Puts back the saved modes of every terminal a RawMode holds. Only calls
// tcsetattr, so it is safe in a signal handler and on a fatal path.
void RestoreTerminalsFromSignal();

}  // namespace tkw::term
