// The local terminal: its character set, raw mode and size.
#pragma once

#include <termios.h>

#include <string>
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

// What the environment's locale says of the character set: UTF-8, another
// one, or none at all: LC_ALL, LC_CTYPE and LANG unset, empty, "C" or
// "POSIX", as under "su - user" or cron, where the C library's default says
// nothing of the terminal the sysop really uses.
enum class LocaleCharset { kUtf8, kOther, kNone };
LocaleCharset LocaleCharsetNamed();

// Asks the terminal (answers read from in_fd, questions written to out_fd)
// whether it shows UTF-8: one character that is two bytes in UTF-8 (U+00E9)
// and a cursor-position request; a UTF-8 terminal has moved one column,
// others two. What was shown is erased again. False when the terminal does
// not answer within wait_ms. Bytes that came in and are no part of the
// answer (keys typed meanwhile) are appended to *other. in_fd should be in
// raw mode; when it is not, echo and line editing are off for the question.
bool TerminalShowsUtf8(int in_fd, int out_fd, int wait_ms, std::string* other);

// How long TerminalShowsUtf8 waits for a local terminal's answer.
inline constexpr int kLocalProbeWaitMs = 500;

// Whether text for out_fd goes out in UTF-8: as the locale says when it
// names a character set; otherwise a terminal on both descriptors is asked,
// and anything that is not a terminal (a log, a pipe, a journal) gets
// UTF-8, the character set of every modern Linux system.
bool OutputIsUtf8(int in_fd, int out_fd, std::string* other = nullptr);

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
  // Puts the raw modes back when something else (a telnet server on the
  // other side of the terminal, a program the sysop ran) changed them
  // since; one tcgetattr otherwise. True when they had to be put back.
  bool Keep();
  void Restore();
  bool active() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int slot_ = -1;  // entry in the table the signal path restores from
  termios saved_{};
  termios raw_{};
};

// Puts back the saved modes of every terminal a RawMode holds. Only calls
// tcsetattr, so it is safe in a signal handler and on a fatal path.
void RestoreTerminalsFromSignal();

}  // namespace tkw::term
