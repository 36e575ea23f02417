// The setup's terminal: checking it is big enough before anything changes,
// then raw mode, mouse reporting, the renderer and the key source for the
// whole run, and putting everything back at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/input.h"
#include "screen/renderer.h"
#include "screen/ui.h"
#include "term/cp437.h"

namespace tkw::screen {

// Checks, without changing the terminal, that the program can run on it:
// in_fd and out_fd are terminals and out_fd has at least 80 columns and 25
// rows. Otherwise returns false with a one-line message for the user (no
// line end), for example "tkwsetup needs a terminal of at least 80 x 25;
// this one is 64 x 20."
bool CheckTerminal(int in_fd, int out_fd, const std::string& program, std::string* message);

// The size of the terminal on fd; false when it is not a terminal or does
// not say.
bool TerminalSize(int fd, int* columns, int* rows);

// True when the locale (LC_ALL, LC_CTYPE, LANG) asks for UTF-8.
bool LocaleIsUtf8();

// Owns the terminal for the run. Open puts the input in raw mode, turns off
// line wrap, hides the cursor and turns on xterm mouse reporting (any-motion
// with SGR coordinates); Restore (also run by the destructor, and safe to call
// more than once) turns mouse reporting off, resets the colours, shows the
// cursor, turns line wrap back on and restores the terminal modes as they
// were.
class TerminalSession {
 public:
  TerminalSession(int in_fd, int out_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // False with *error when raw mode cannot be set (nothing is changed then).
  bool Open(std::string* error);
  void Restore();
  bool is_open() const { return open_; }

  // Valid while open: the pieces a Ui is built from.
  Renderer* renderer() { return renderer_.get(); }
  KeySource* keys() { return keys_.get(); }
  ByteSink* output() { return output_.get(); }
  bool utf8() const { return utf8_; }

  // Sends a CP437 byte stream, escape sequences and all, for the terminal
  // to interpret (a header template); call Ui::Refresh first so the model's
  // pending changes are on screen before it. On a UTF-8 terminal the
  // characters go as UTF-8 and the sequences unchanged; lines wrap at the
  // right edge as on a PC console while it is sent. The renderer then
  // forgets the terminal's cursor and colour state; what it knows of the
  // cells stays.
  void WriteStream(std::string_view bytes);

 private:
  int in_fd_;
  int out_fd_;
  bool open_ = false;
  bool utf8_ = false;
  struct SavedModes;
  std::unique_ptr<SavedModes> saved_;
  std::unique_ptr<FdSink> output_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<TerminalKeys> keys_;
  term::Cp437ToUtf8Stream to_utf8_;
};

}  // namespace tkw::screen
