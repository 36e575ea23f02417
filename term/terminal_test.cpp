#include "term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tkw::term {
namespace {

TEST(CodesetTest, Names) {
  EXPECT_TRUE(CodesetIsUtf8("UTF-8"));
  EXPECT_TRUE(CodesetIsUtf8("utf8"));
  EXPECT_TRUE(CodesetIsUtf8("Utf_8"));
  EXPECT_FALSE(CodesetIsUtf8("ANSI_X3.4-1968"));
  EXPECT_FALSE(CodesetIsUtf8("ISO-8859-1"));
  EXPECT_FALSE(CodesetIsUtf8(""));
}

// Sets the locale variables for one test and puts them back after it.
class LocaleEnv {
 public:
  LocaleEnv(const char* lc_all, const char* lc_ctype, const char* lang) {
    Set("LC_ALL", lc_all);
    Set("LC_CTYPE", lc_ctype);
    Set("LANG", lang);
  }
  ~LocaleEnv() {
    for (const auto& [name, value] : saved_) {
      if (value.first) {
        setenv(name.c_str(), value.second.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST(LocaleTest, FollowsLcAllThenLcCtypeThenLang) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "C.UTF-8", "C", true},
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"C.UTF-8", nullptr, "C", true},
      {nullptr, nullptr, "xx_YY.UTF-8", true},  // not installed: judged by name
      {nullptr, nullptr, "xx_YY.ISO-8859-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    LocaleEnv env(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
}

// "su - bbs" and cron leave the locale unset or C: it names no character
// set, and the programs decide by the terminal or by UTF-8 instead.
TEST(LocaleTest, NamesACharsetOrNone) {
  struct Case {
    const char* lc_all;
    const char* lang;
    LocaleCharset named;
  };
  const Case cases[] = {
      {nullptr, nullptr, LocaleCharset::kNone},        {nullptr, "", LocaleCharset::kNone},
      {nullptr, "C", LocaleCharset::kNone},            {"POSIX", "C.UTF-8", LocaleCharset::kNone},
      {nullptr, "C.UTF-8", LocaleCharset::kUtf8},      {"", "C.UTF-8", LocaleCharset::kUtf8},
      {nullptr, "xx_YY.ISO-8859-1", LocaleCharset::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lang ? c.lang : "-"));
    LocaleEnv env(c.lc_all, nullptr, c.lang);
    EXPECT_EQ(LocaleCharsetNamed(), c.named);
  }
}

TEST(LocaleTest, LeavesTheProgramsLocaleAlone) {
  LocaleEnv env(nullptr, nullptr, "C.UTF-8");
  const std::string before = setlocale(LC_CTYPE, nullptr);
  EXPECT_TRUE(LocaleIsUtf8());
  EXPECT_EQ(std::string(setlocale(LC_CTYPE, nullptr)), before);
}

// A pseudo-terminal pair for the tests: the master side and the terminal.
class PtyTest : public testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  termios Modes() {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  int master_ = -1;
  int slave_ = -1;
};

// The terminal's answer, as it would sit in the input: keys typed before it
// are kept for the program, the question erased again.
TEST_F(PtyTest, TheTerminalIsAskedWhetherItShowsUtf8) {
  struct Case {
    const char* answer;  // what the terminal sends back
    bool utf8;
    const char* other;
  } cases[] = {
      {"\x1b[7;2R", true, ""},
      {"ab\x1b[7;3R", false, "ab"},
      {"", false, ""},  // no answer within the wait
      {"\x1b[7;", false, "\x1b[7;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string answer = c.answer;
    ASSERT_EQ(write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    std::string other;
    EXPECT_EQ(TerminalShowsUtf8(slave_, slave_, 100, &other), c.utf8);
    EXPECT_EQ(other, c.other);
    // Everything the terminal was sent: until the erase has come.
    std::string shown;
    for (int round = 0; round < 500 && shown.find("\r\x1b[K") == std::string::npos; ++round) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("\r\xC3\xA9\x1b[6n"), std::string::npos);
    EXPECT_NE(shown.find("\r\x1b[K"), std::string::npos);
    // The terminal's own modes are as they were.
    EXPECT_NE(Modes().c_lflag & ECHO, 0u);
  }
}

TEST_F(PtyTest, RawModeAndBack) {
  const termios cooked = Modes();
  ASSERT_TRUE(cooked.c_lflag & ECHO);
  {
    RawMode raw;
    ASSERT_EQ(raw.Enter(slave_), 0);
    EXPECT_TRUE(raw.active());
    const termios t = Modes();
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  }
  const termios after = Modes();
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
}

TEST_F(PtyTest, ControlKeysArriveAsBytes) {
  RawMode raw;
  ASSERT_EQ(raw.Enter(slave_), 0);
  const std::string keys = "\x03\x1a\x19\x15\x04\x13\x11\r";
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  std::string got;
  char buf[64];
  while (got.size() < keys.size()) {
    const ssize_t n = read(slave_, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, keys);
}

TEST_F(PtyTest, SignalPathRestores) {
  const termios cooked = Modes();
  RawMode raw;
  ASSERT_EQ(raw.Enter(slave_), 0);
  RestoreTerminalsFromSignal();
  EXPECT_EQ(Modes().c_lflag, cooked.c_lflag);
  raw.Restore();
  EXPECT_FALSE(raw.active());
  // Once restored, the signal path leaves the terminal alone.
  termios t = Modes();
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
  RestoreTerminalsFromSignal();
  EXPECT_FALSE(Modes().c_lflag & ECHO);
}

void RestoreAndExit(int) {
  RestoreTerminalsFromSignal();
  _exit(3);
}

TEST_F(PtyTest, RestoredFromARealSignalHandler) {
  const termios cooked = Modes();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, RestoreAndExit);
    RawMode raw;
    if (raw.Enter(slave_) != 0) _exit(1);
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_FALSE(Modes().c_lflag & ECHO);  // the child's raw mode
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(Modes().c_lflag, cooked.c_lflag);
  EXPECT_EQ(Modes().c_iflag, cooked.c_iflag);
}

TEST_F(PtyTest, ManyRawTerminalsStillRestore) {
  const termios cooked = Modes();
  {
    RawMode modes[6];
    for (RawMode& m : modes) ASSERT_EQ(m.Enter(slave_), 0);
  }
  EXPECT_EQ(Modes().c_lflag, cooked.c_lflag);
}

TEST_F(PtyTest, Size) {
  winsize ws{};
  ws.ws_col = 132;
  ws.ws_row = 43;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  TerminalSize size;
  ASSERT_EQ(GetTerminalSize(slave_, &size), 0);
  EXPECT_EQ(size.columns, 132);
  EXPECT_EQ(size.rows, 43);
  ws.ws_col = 0;
  ws.ws_row = 0;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(GetTerminalSize(slave_, &size), EINVAL);
  EXPECT_TRUE(IsTerminal(slave_));
}

TEST(TerminalTest, NotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  RawMode raw;
  EXPECT_EQ(raw.Enter(fds[0]), ENOTTY);
  EXPECT_FALSE(raw.active());
  TerminalSize size;
  EXPECT_EQ(GetTerminalSize(fds[0], &size), ENOTTY);
  EXPECT_FALSE(IsTerminal(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tkw::term
