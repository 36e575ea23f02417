// Whole-program tests: a program runs on a pseudo-terminal of its own, its
// output goes through a terminal emulator (libvterm), and the test reads the
// screen a person would see, types keys, and waits for the program to end.
//
// Every wait polls its condition until it holds or the deadline passes;
// there are no fixed sleeps. Time-outs are generous (20 s by default) so the
// tests pass on a loaded machine; a passing test never waits for them.
//
//   PtyOptions options;
//   options.argv = {TKW_BINARY_DIR "/tkwsetup", "CONFIG.TKW"};
//   options.cwd = dir.path();
//   std::string error;
//   auto s = PtySession::Start(options, &error);
//   ASSERT_TRUE(s) << error;
//   ASSERT_TRUE(s->WaitForText("Setup 1.50")) << s->Dump();
//   s->Send(key::kEsc);
//   EXPECT_EQ(s->WaitForExit().code, 0);
#pragma once

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace tkw::ptytest {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{20000};

// How the emulated terminal reads the bytes it is sent.
enum class Emulation : uint8_t {
  kUtf8,   // a UTF-8 terminal (xterm under LANG=C.UTF-8)
  kCp437,  // a PC terminal: every byte is a CP437 glyph, 0x0C clears the
           // screen (what a BBS caller's terminal does; also how a test
           // reads a console in the C locale)
  kCp437Xterm,  // CP437 glyphs on an xterm-type terminal (PuTTY or xterm with
                // a PC character set): 0x0C only moves down a line
  kLatin1,  // an 8-bit terminal reading ISO 8859-1: 0x80..0x9F are C1
            // controls that move no column, 0xA0..0xFF Latin-1 letters
};

// One character cell. Colours are PC colour numbers (0 black, 1 blue, 2
// green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8..15 the bright
// ones), mapped back from the ANSI palette; bold on a colour 0..7 counts as
// its bright form, as ANSI.SYS shows it. -1 for a colour outside the 16.
struct Cell {
  std::string text = " ";  // the character as UTF-8; an empty cell is " "
  char32_t code_point = U' ';
  int fg = 7;
  int bg = 0;
  bool default_fg = true;  // no colour was set: fg reads as 7
  bool default_bg = true;  // bg reads as 0
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;  // shown with fg and bg swapped; the fields keep them as set

  // The PC attribute byte: fg + 16 x bg (+128 for blink).
  int Attribute() const { return fg + 16 * (bg & 7) + (blink ? 128 : 0); }
};

struct CursorPos {
  int row = 0;  // 1-based
  int col = 0;  // 1-based
  bool operator==(const CursorPos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CursorPos& pos);

// A terminal screen without a process: bytes in, rows and cells out. Not
// thread-safe; the sessions below lock around it.
class VirtualScreen {
 public:
  VirtualScreen(int columns, int rows, Emulation emulation);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);
  // Where the terminal's answers to queries (ESC [6n and the like) go.
  void SetAnswerSink(std::function<void(std::string_view)> sink);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Row r (1-based) as UTF-8, trailing blanks removed. Out of range: "".
  std::string Row(int row) const;
  // count cells of row r from column c (1-based), blanks kept.
  std::string RowText(int row, int col, int count) const;
  // All rows, each trimmed, joined with '\n'.
  std::string Text() const;
  // Out of range: a blank default cell.
  Cell CellAt(int row, int col) const;
  CursorPos Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  // The mouse reporting the program asked for: 0 none, 1 clicks, 2 drags,
  // 3 all moves.
  int MouseMode() const { return mouse_mode_; }
  // The screen with row numbers and the cursor, for failure messages.
  std::string Dump() const;

 private:
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
  int columns_;
  int rows_;
  bool cursor_visible_ = true;
  int mouse_mode_ = 0;
};

// A screen fed by a background thread that reads a descriptor, with waits
// for what appears. The base of the two kinds of sessions below.
class ScreenWatcher {
 public:
  virtual ~ScreenWatcher();
  ScreenWatcher(const ScreenWatcher&) = delete;
  ScreenWatcher& operator=(const ScreenWatcher&) = delete;

  // Writes bytes to the program (keys, or the caller's typing). False when
  // the program is gone or does not read them within the time-out.
  bool Send(std::string_view bytes, Millis timeout = kDefaultTimeout);

  // Waits until the text appears anywhere on the screen (within a row).
  bool WaitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  // Waits until row r (1-based) contains the text.
  bool WaitForRowText(int row, std::string_view text, Millis timeout = kDefaultTimeout);
  // Waits until the cells from (row, col) hold exactly the text.
  bool WaitForTextAt(int row, int col, std::string_view text, Millis timeout = kDefaultTimeout);
  // Waits until the text is gone from the screen.
  bool WaitForTextGone(std::string_view text, Millis timeout = kDefaultTimeout);
  bool WaitForCursor(CursorPos pos, Millis timeout = kDefaultTimeout);
  // Waits until the raw output, from byte offset `from` on, contains bytes.
  bool WaitForOutput(std::string_view bytes, Millis timeout = kDefaultTimeout, size_t from = 0);
  // Waits until more than `size` bytes of output have come.
  bool WaitForOutputPast(size_t size, Millis timeout = kDefaultTimeout);
  // Waits for any condition on the screen. The condition runs under the
  // session's lock: it must look only at the screen it is given and never
  // call back into this object, which would wait for the lock forever.
  bool WaitFor(const std::function<bool(const VirtualScreen&)>& condition, Millis timeout = kDefaultTimeout);
  // Waits until the other side has closed (the program ended or hung up).
  bool WaitForEof(Millis timeout = kDefaultTimeout);

  std::string ScreenRow(int row) const;
  std::string ScreenText() const;
  std::string RowText(int row, int col, int count) const;
  Cell CellAt(int row, int col) const;
  CursorPos CursorPosition() const;
  bool CursorVisible() const;
  int MouseMode() const;
  // Every byte received so far, as it came.
  std::string Output() const;
  size_t OutputSize() const;
  bool Eof() const;
  std::string Dump() const;

 protected:
  ScreenWatcher(int columns, int rows, Emulation emulation);
  // Starts reading fd (not owned) on the background thread.
  void StartReading(int read_fd, int write_fd);
  void StopReading();
  void ResizeScreen(int columns, int rows);
  // From now on Send fails and the terminal's answers are dropped.
  void DetachWriter();

 private:
  void ReadLoop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  VirtualScreen screen_;
  std::string output_;
  bool eof_ = false;
  int read_fd_ = -1;
  int write_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread reader_;
};

// The test's end of a caller's line: a socket pair or a pair of pipes whose
// other end the program gets (as standard input and output, or as an
// inherited descriptor such as a DOOR32.SYS handle). What the program sends
// is shown on a screen of its own, as the caller's terminal would.
class CallerLine : public ScreenWatcher {
 public:
  // One socket: child_in() == child_out().
  static std::unique_ptr<CallerLine> SocketPair(Emulation emulation = Emulation::kCp437, int columns = 80,
                                                int rows = 25);
  // Two pipes: the program reads child_in() and writes child_out().
  static std::unique_ptr<CallerLine> Pipes(Emulation emulation = Emulation::kCp437, int columns = 80,
                                           int rows = 25);
  // A socket the program connected to (accepted by the test), taken over:
  // the program has its own end already.
  static std::unique_ptr<CallerLine> Connected(int fd, Emulation emulation = Emulation::kCp437, int columns = 80,
                                               int rows = 25);
  ~CallerLine() override;

  int child_in() const { return child_in_; }
  int child_out() const { return child_out_; }
  // Closes the parent's copies of the program's ends once it has them, so
  // the program's end of the line is seen as an end of file here.
  void CloseChildEnds();
  // The caller hangs up: our ends close.
  void HangUp();

 private:
  CallerLine(Emulation emulation, int columns, int rows) : ScreenWatcher(columns, rows, emulation) {}
  int ours_read_ = -1;
  int ours_write_ = -1;
  int child_in_ = -1;
  int child_out_ = -1;
};

struct FdMapping {
  int parent_fd;  // a descriptor of the test process
  int child_fd;   // the number it gets in the program
};

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  // Changes to the inherited environment: "NAME=value" sets, "NAME" removes.
  std::vector<std::string> env;
  std::string cwd;  // empty: the test's working directory
  int columns = 80;
  int rows = 25;
  std::string term = "xterm";
  // LANG for the program; LC_ALL and LC_CTYPE are removed so LANG decides.
  std::string lang = "C.UTF-8";
  // How the screen reads the console; by default from lang.
  bool emulation_from_lang = true;
  Emulation emulation = Emulation::kUtf8;
  // Extra descriptors the program inherits (e.g. a DOOR32.SYS socket).
  std::vector<FdMapping> fds;
  // When set, the program's standard input and output are this caller's
  // line instead of the terminal; the terminal stays its controlling
  // terminal and its standard error (and /dev/tty). The line's child ends
  // are closed in the test once the program has started.
  CallerLine* caller = nullptr;
  // Or any two descriptors for standard input and output (-1: the terminal).
  int stdin_fd = -1;
  int stdout_fd = -1;
  // Keys waiting on the terminal before the program starts (typed ahead,
  // or passed on by a BBS).
  std::string typed_before_start;
};

struct ExitResult {
  bool timed_out = false;
  int code = -1;   // the exit code, or -1 when the program did not exit
  int signal = 0;  // the signal that ended it, or 0
  bool exited() const { return !timed_out && signal == 0 && code >= 0; }
};
std::ostream& operator<<(std::ostream& os, const ExitResult& result);

// A program on a pseudo-terminal.
class PtySession : public ScreenWatcher {
 public:
  // Starts the program. On failure returns null and says why in *error.
  static std::unique_ptr<PtySession> Start(const PtyOptions& options, std::string* error = nullptr);
  // Kills a program still running and reaps it.
  ~PtySession() override;

  // Waits for the program to end and for its last output to arrive.
  ExitResult WaitForExit(Millis timeout = kDefaultTimeout);
  bool Running();
  // Sends a signal (SIGKILL by default) unless the program has been reaped.
  void Kill(int signal_number = SIGKILL);
  // A new terminal size: the program gets SIGWINCH.
  void Resize(int columns, int rows);
  // Changes the terminal's input modes as the other side of a pty can (a
  // telnet server does): termios flags set and cleared. False on failure.
  bool ChangeInputModes(unsigned set_iflag, unsigned clear_iflag);
  // The terminal's input flags now (c_iflag).
  unsigned InputModes() const;
  int pid() const { return pid_; }

 private:
  PtySession(int columns, int rows, Emulation emulation) : ScreenWatcher(columns, rows, emulation) {}
  bool Reap(bool block);

  int master_ = -1;
  int write_master_ = -1;
  int pid_ = -1;
  bool reaped_ = false;
  ExitResult result_;
};

// Key sequences as an xterm sends them.
namespace key {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x08";
inline constexpr std::string_view kDelByte = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kShiftTab = "\x1b[Z";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kCtrlRight = "\x1b[1;5C";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF10 = "\x1b[21~";
// F1..F12.
std::string F(int n);
// Ctrl plus a letter: the byte 1..26.
std::string Ctrl(char letter);
// Alt plus a letter: ESC and the letter.
std::string Alt(char letter);
// An SGR mouse report (ESC [<b;x;yM or m): button 0 left, 1 middle, 2 right.
std::string MousePress(int button, int column, int row);
std::string MouseRelease(int button, int column, int row);
// A move with no button held.
std::string MouseMove(int column, int row);
std::string WheelUp(int column, int row);
std::string WheelDown(int column, int row);
}  // namespace key

// A fresh directory for one test, removed with everything in it afterwards:
// the scratch directory every test shares.
using ::tkw::testing::ScratchDir;

}  // namespace tkw::ptytest
