#include "screen/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tkw::screen {
namespace {

// A pseudo-terminal pair: the program's side (slave) and the side a person's
// terminal would read (master).
class Pty {
 public:
  Pty(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    ::close(master_);
    ::close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // What the program wrote so far (waits up to 20 s for the first bytes).
  std::string ReadAvailable() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    int timeout = 20000;
    while (::poll(&p, 1, timeout) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      timeout = 0;
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalTest, CheckTerminalNamesTheSizeOrTheMissingTerminal) {
  struct Case {
    int columns, rows;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {80, 25, true, ""},
      {132, 50, true, ""},
      {64, 20, false, "tkwsetup needs a terminal of at least 80 x 25; this one is 64 x 20. " + std::string(kLargerTerminalHint)},
      {80, 24, false, "tkwsetup needs a terminal of at least 80 x 25; this one is 80 x 24. " + std::string(kLargerTerminalHint)},
      {79, 25, false, "tkwsetup needs a terminal of at least 80 x 25; this one is 79 x 25. " + std::string(kLargerTerminalHint)},
  };
  for (const Case& c : cases) {
    Pty pty(c.columns, c.rows);
    std::string message;
    EXPECT_EQ(CheckTerminal(pty.slave(), pty.slave(), "tkwsetup", &message), c.ok) << c.columns;
    EXPECT_EQ(message, c.message);
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string message;
  EXPECT_FALSE(CheckTerminal(fds[0], fds[1], "tkwsetup", &message));
  EXPECT_EQ(message, "tkwsetup needs a terminal to run on.");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalTest, SessionSetsUpAndPutsEverythingBack) {
  Pty pty(80, 25);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  {
    TerminalSession session(pty.slave(), pty.slave());
    std::string error;
    ASSERT_TRUE(session.Open(&error)) << error;
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    const std::string start = pty.ReadAvailable();
    EXPECT_NE(start.find("\x1b[?1003h"), std::string::npos);
    EXPECT_NE(start.find("\x1b[?1006h"), std::string::npos);
    EXPECT_NE(start.find("\x1b[?7l"), std::string::npos);

    Ui ui(session.keys(), session.renderer());
    ui.screen().WriteAt({1, 1}, {15, 1}, "Hi");
    ui.Refresh();
    EXPECT_NE(pty.ReadAvailable().find("Hi"), std::string::npos);

    // Keys typed at the terminal come through the decoder.
    ASSERT_EQ(::write(pty.master(), "\x1b[B", 3), 3);
    EXPECT_EQ(ui.GetKey().key, term::Key::Extended(term::scan::kDown));

    session.WriteStream("\x1b[2;1HAB");
    const std::string stream = pty.ReadAvailable();
    EXPECT_NE(stream.find("\x1b[2;1HAB"), std::string::npos);
    session.Restore();
    const std::string end = pty.ReadAvailable();
    EXPECT_NE(end.find("\x1b[?1003l"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?7h"), std::string::npos);
    session.Restore();  // twice is harmless
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace tkw::screen
