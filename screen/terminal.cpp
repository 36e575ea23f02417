#include "screen/terminal.h"

#include <cstring>

#include "term/terminal.h"

namespace tkw::screen {
namespace {

// Mouse reporting: every motion and button (1003) in SGR coordinates (1006),
// which also reach past column 223. Button reports (1000) go first for
// terminals that know only those; 1003 then widens them where it is known.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
// No line wrap, so writing the last column never scrolls the screen.
constexpr char kWrapOff[] = "\x1b[?7l";
constexpr char kWrapOn[] = "\x1b[?7h";
constexpr char kCursorHide[] = "\x1b[?25l";
// The alternate screen (xterm's 1049): the shell's screen comes back whole
// however the program ends.
constexpr char kAlternateOn[] = "\x1b[?1049h";
constexpr char kAlternateOff[] = "\x1b[?1049l";
// Colours reset, the terminal's own cursor shape, cursor shown.
constexpr char kRestoreLook[] = "\x1b[0m\x1b[0 q\x1b[?25h";

}  // namespace

bool TerminalSize(int fd, int* columns, int* rows) {
  term::TerminalSize size;
  if (term::GetTerminalSize(fd, &size) != 0) return false;
  *columns = size.columns;
  *rows = size.rows;
  return true;
}

bool LocaleIsUtf8() { return term::LocaleIsUtf8(); }

bool CheckTerminal(int in_fd, int out_fd, const std::string& program, std::string* message) {
  if (!term::IsTerminal(in_fd) || !term::IsTerminal(out_fd)) {
    *message = program + " needs a terminal to run on.";
    return false;
  }
  int columns = 0;
  int rows = 0;
  if (!TerminalSize(out_fd, &columns, &rows)) {
    *message = program + " cannot tell the size of this terminal; it needs at least 80 x 25.";
    return false;
  }
  if (columns < kColumns || rows < kRows) {
    *message = program + " needs a terminal of at least 80 x 25; this one is " + std::to_string(columns) + " x " +
               std::to_string(rows) + ". " + kLargerTerminalHint;
    return false;
  }
  return true;
}

struct TerminalSession::SavedModes {
  term::RawMode raw;
};

TerminalSession::TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

TerminalSession::~TerminalSession() { Restore(); }

bool TerminalSession::Open(std::string* error) {
  if (open_) return true;
  auto saved = std::make_unique<SavedModes>();
  const int err = saved->raw.Enter(in_fd_);
  if (err != 0) {
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(err);
    return false;
  }
  saved_ = std::move(saved);
  // A locale that names no character set (su -) has the terminal asked;
  // a key pressed in that half second is not worth keeping.
  std::string typed;
  utf8_ = term::OutputIsUtf8(in_fd_, out_fd_, &typed);
  // A non-blocking terminal that is full is waited on until it drains.
  output_ = std::make_unique<FdSink>(out_fd_, DescriptorWriteRules{.wait_when_full = true});
  renderer_ = std::make_unique<Renderer>(output_.get(), utf8_ ? Charset::kUtf8 : Charset::kCp437);
  keys_ = std::make_unique<TerminalKeys>(in_fd_, utf8_);
  to_utf8_.Reset();
  std::string start = kAlternateOn;
  start += kWrapOff;
  start += kCursorHide;
  start += kMouseOn;
  output_->Write(start);
  open_ = true;
  return true;
}

void TerminalSession::Restore() {
  if (!open_) return;
  open_ = false;
  std::string end;
  end += kMouseOff;
  end += kWrapOn;
  end += kRestoreLook;
  end += kAlternateOff;
  output_->Write(end);
  saved_.reset();  // the raw mode's destructor puts the modes back
}

void TerminalSession::WriteStream(std::string_view bytes) {
  if (!open_) return;
  std::string out = kWrapOn;
  if (utf8_) {
    to_utf8_.Convert(bytes, &out);
  } else {
    out.append(bytes);
  }
  out += kWrapOff;
  output_->Write(out);
  renderer_->ForgetTerminalState();
}

}  // namespace tkw::screen
