// The programs as a Linux board really runs them: started by cron or a BBS
// with descriptors closed, under a file-size limit, signalled, handed links
// and long paths, with callers who stop reading. Each case checks the exit
// code, what the person sees and the files byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "maint/sample.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/door_program.h"
#include "tests/support/sample_board.h"

namespace tkw::ptytest {
namespace {

// Runs a shell script on a pseudo-terminal in dir; "$T" is the build
// directory holding the programs.
std::unique_ptr<PtySession> StartShell(const ScratchDir& dir, const std::string& script) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "T=\"$0\"; " + script, TKW_BINARY_DIR};
  options.cwd = dir.path();
  return StartProgram(options);
}

// Files compared byte for byte, with a short message instead of both
// files' bytes when they differ.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at byte " << at;
}

// A sample board, its configuration changed by edit.
void MakeBoard(const ScratchDir& dir, int bulletins, const std::function<void(ConfigRecord*)>& edit = {}) {
  ASSERT_TRUE(maint::WriteSampleBoard(dir.path(), bulletins, TodayDayNumber()).ok());
  if (!edit) return;
  ConfigRecord cfg;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir.File("CONFIG.TKW"), &cfg).ok());
  edit(&cfg);
  ASSERT_TRUE(WriteConfigFile(dir.File("CONFIG.TKW"), cfg).ok());
}

// From the door's first question to a saved bulletin, as the sysop types it.
void WriteAndSave(ScreenWatcher& w, std::string_view subject) {
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(w, subject));
  ASSERT_TRUE(w.Send("Hello"));
  ASSERT_TRUE(w.WaitForText("Hello")) << w.Dump();
  ASSERT_TRUE(w.Send("\x1a"));
}

// ---------------------------------------------------------------------------

// Every program answers -h and --version, passes over options it does not
// know (a BBS puts its own on a door's command line) with one line on
// standard error, and ends a command line it cannot run with, or a failure
// at its start, with the code its table gives: never 2, which is the door's
// time limit. "tkwsetup -h" must not offer to create a configuration named
// -h, and nothing is made by a run refused before it starts.
TEST(CommandLines, EveryProgramAgainstTheCodeTable) {
  struct Case {
    const char* command;
    bool board;        // run in a sample board (tkwmksample . 2)
    int code;
    const char* out;   // what standard output starts with
    const char* err;   // what standard error holds
  };
  const Case cases[] = {
      {"tkwdoor -h", false, 0, "Usage: tkwdoor", ""},
      {"tkwmaint -h", false, 0, "Usage: tkwmaint", ""},
      {"tkwsetup -h", false, 0, "Usage: tkwsetup", ""},
      {"tkwmksample -h", false, 0, "Usage: tkwmksample", ""},
      {"tkwmksample --version", false, 0, "tkwmksample (Tackwright) 1.50", ""},
      // The door: no configuration is 13; an option without what it needs 64.
      {"tkwdoor -x", false, 13, "", "tkwdoor: -x: no option of tkwdoor, passed over"},
      {"tkwdoor NOSUCH.TKW /C -N1", false, 13, "", "tkwdoor: -N1: no option of tkwdoor, passed over"},
      {"tkwdoor ../CONFIG.TKW --connect", true, 64, "", "tkwdoor: --connect needs a value"},
      {"tkwdoor ../CONFIG.TKW --connect 99999", true, 64, "", "--connect needs a port number from 1 to 65535"},
      {"tkwdoor ../CONFIG.TKW /L --connect 2000", true, 64, "", "--connect serves a caller through the BBS"},
      {"tkwdoor ../CONFIG.TKW --drop-file=", true, 64, "", "tkwdoor: --drop-file needs a value"},
      // The nightly run does its work past what it does not know.
      {"tkwmaint ../CONFIG.TKW -x", true, 200, "", "tkwmaint: -x: no option of tkwmaint, passed over"},
      {"tkwmaint --force ../CONFIG.TKW -F", true, 200, "", "tkwmaint: --force -F: no options of tkwmaint, passed over"},
      {"tkwmaint NOSUCH.TKW", false, 13, "", "tkwmaint: NOSUCH.TKW: configuration file not found (looked for /"},
      {"tkwmaint -x", false, 13, "", "tkwmaint: -x: no option of tkwmaint, passed over"},
      // The setup: no terminal is 1, a name it cannot use 64.
      {"tkwsetup -x", false, 1, "", "tkwsetup: -x: no option of tkwsetup, passed over"},
      {"tkwsetup -x LONGCONFIG.TKW", false, 64, "", "a configuration file name has at most 12 characters"},
      // The sample maker: without its directory, or with a count that is
      // no count, 64.
      {"tkwmksample -x", false, 64, "", "tkwmksample: -x: no option of tkwmksample, passed over\nUsage:"},
      {"tkwmksample . lots", false, 64, "", "BULLETINS must be a number from 0 to 999"},
      {"tkwmksample -q . 0", false, 0, "", "tkwmksample: -q: no option of tkwmksample, passed over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ScratchDir dir;
    const std::string board = c.board ? "\"$T\"/tkwmksample . 2 >/dev/null 2>&1 && " : "";
    auto s = StartShell(dir, board + "mkdir run && cd run && exec \"$T\"/" + c.command +
                                 " >../out 2>../err </dev/null");
    ASSERT_TRUE(s);
    const ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, c.code) << end << "\n" << dir.Read("err");
    EXPECT_TRUE(dir.Read("out").starts_with(c.out)) << dir.Read("out");
    EXPECT_NE(dir.Read("err").find(c.err), std::string::npos) << dir.Read("err");
    // A refused start reads and makes nothing: the run's directory stays
    // empty but for what tkwmksample . 0 was asked to make.
    if (std::string_view(c.command).starts_with("tkwmksample -q")) continue;
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("run")));
  }
}

// A program started with standard descriptors closed must not take their
// numbers for its files: tkwmaint's progress lines would land in the data
// file, which the compaction then keeps.
TEST(ClosedStandardDescriptors, EveryProgramRunsAsIfTheyWereOpen) {
  struct Case {
    const char* script;
    int code;  // 200: the display files were made anew
  };
  const Case cases[] = {
      // Nothing expires, but the new board has no display files yet.
      {"exec \"$T/tkwmaint\" CONFIG.TKW >&-", 200},
      {"exec \"$T/tkwmaint\" CONFIG.TKW /F <&- >&- 2>&-", 200},
      {"exec \"$T/tkwmaint\" CONFIG.TKW /LAST >&-", 200},
      {"exec \"$T/tkwmksample\" again >&- 2>&- <&-", 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBoard(dir, 3);
    const std::string data = dir.Read("BULLETIN.TKW");
    const std::string config = dir.Read("CONFIG.TKW");
    auto s = StartShell(dir, c.script);
    ASSERT_TRUE(s);
    const ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, c.code) << c.script << " " << end << s->Dump();
    EXPECT_TRUE(SameBytes(dir.Read("CONFIG.TKW"), config)) << c.script;
    if (std::string(c.script).find("/LAST") != std::string::npos) {
      // The newest bulletin goes; the two others stay as they were.
      EXPECT_EQ(dir.Read("BULLETIN.TKW").size(), 3u * 1897u) << c.script;
    } else {
      EXPECT_TRUE(SameBytes(dir.Read("BULLETIN.TKW"), data)) << c.script;
    }
    if (std::string(c.script).find("tkwmksample") != std::string::npos) {
      EXPECT_TRUE(SameBytes(dir.Read("again/CONFIG.TKW"), config));
      EXPECT_TRUE(SameBytes(dir.Read("again/BULLETIN.TKW"), data));
    }
  }
}

TEST(ClosedStandardDescriptors, SetupWithoutStandardErrorEditsAndQuitsAsUsual) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  const std::string config = dir.Read("CONFIG.TKW");
  auto s = StartShell(dir, "exec \"$T/tkwsetup\" 2>&-");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEsc));
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 0) << end << s->Dump();
  EXPECT_TRUE(SameBytes(dir.Read("CONFIG.TKW"), config));
}

// Under a file-size limit a write past it fails like a full disk: reported
// as 101 through the exit routine, leaving the files as they were.
TEST(FileSizeLimit, IsADiskWriteErrorAndLeavesTheFilesWhole) {
  struct Case {
    const char* what;
    int bulletins;
    int blocks;  // ulimit -f of sh: 512-byte blocks
    bool saves;  // the run gets as far as saving
  };
  const Case cases[] = {
      {"a new data file's header", 0, 2, false},
      {"a bulletin appended", 3, 15, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBoard(dir, c.bulletins);
    const std::string data = dir.Read("BULLETIN.TKW");
    auto s = StartShell(dir, "ulimit -f " + std::to_string(c.blocks) + "; exec \"$T/tkwdoor\" CONFIG.TKW /L");
    ASSERT_TRUE(s);
    if (c.saves) {
      ASSERT_NO_FATAL_FAILURE(WriteAndSave(*s, "Too big"));
    }
    const ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, 101) << c.what << " " << end << s->Dump();
    EXPECT_TRUE(s->WaitForText("BULLETIN.TKW")) << c.what << s->Dump();
    EXPECT_TRUE(SameBytes(dir.Read("BULLETIN.TKW"), data)) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir.File("BULLETIN.TKW")), !data.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << c.what;
  }
  // The nightly run's new data file does not fit: the old one stands and
  // nothing is left beside it.
  ScratchDir dir;
  MakeBoard(dir, 40);
  const std::string data = dir.Read("BULLETIN.TKW");
  auto s = StartShell(dir, "ulimit -f 80; exec \"$T/tkwmaint\" CONFIG.TKW /LAST");
  ASSERT_TRUE(s);
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 101) << end << s->Dump();
  EXPECT_TRUE(s->WaitForText("Runtime error 101")) << s->Dump();
  EXPECT_TRUE(SameBytes(dir.Read("BULLETIN.TKW"), data));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// Every signal that ends the door ends it through the exit routine: code
// 1, the marker gone, the sysop's terminal back to normal.
TEST(Signals, EveryEndingSignalGoesThroughTheExitRoutine) {
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    ScratchDir dir;
    MakeBoard(dir, 1);
    auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForText("Create a new bulletin")) << door->Dump();
    const std::size_t before = door->OutputSize();
    door->Kill(sig);
    const ExitResult end = door->WaitForExit();
    EXPECT_EQ(end.code, 1) << sig << " " << end << door->Dump();
    EXPECT_TRUE(door->WaitForText("Carrier Lost")) << sig << door->Dump();
    // The scroll region given back and the cursor shown.
    EXPECT_NE(door->Output().find("\x1b[r", before), std::string::npos) << sig;
    EXPECT_TRUE(door->CursorVisible()) << sig;
    EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << sig;
  }
}

// The door in local mode and the setup draw on the terminal's alternate
// screen: whatever ends them (a quit, a signal), the shell's screen comes
// back as it was, with the door's exit line below it.
TEST(Signals, TheShellsScreenComesBackWhole) {
  struct Case {
    const char* name;
    const char* program;  // behind "$T"/
    const char* shown;    // the program is on
    int signal;           // 0: quit with the key
    const char* key;
    const char* last_line;
  };
  const Case cases[] = {
      {"door quit", "tkwdoor CONFIG.TKW /L", "Create a new bulletin", 0, "\x1bh", "Normal termination"},
      {"door hung up", "tkwdoor CONFIG.TKW /L", "Create a new bulletin", SIGHUP, "", "Carrier Lost"},
      {"setup quit", "tkwsetup", "Main Menu", 0, "\x1b", ""},
      {"setup killed", "tkwsetup", "Main Menu", SIGTERM, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeBoard(dir, 1);
    auto s = StartShell(dir, std::string("printf 'the shell was here\\n'; exec \"$T\"/") + c.program);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForText(c.shown)) << s->Dump();
    EXPECT_EQ(s->ScreenText().find("the shell was here"), std::string::npos) << s->Dump();
    if (c.signal != 0) {
      s->Kill(c.signal);
    } else {
      ASSERT_TRUE(s->Send(c.key));
    }
    s->WaitForExit();
    ASSERT_TRUE(s->WaitForRowText(1, "the shell was here")) << s->Dump();
    EXPECT_EQ(s->ScreenText().find(c.shown), std::string::npos) << s->Dump();
    if (*c.last_line != '\0') {
      EXPECT_TRUE(s->WaitForText(c.last_line)) << s->Dump();
    }
    EXPECT_TRUE(s->CursorVisible());
  }
}

// INUSE.TKW as a link to another file: the door is let in, the file the
// link names keeps its bytes, and the marker goes at the end as usual.
TEST(InUseMarker, LinkAtItsNameIsNotFollowed) {
  ScratchDir dir;
  MakeBoard(dir, 1);
  ASSERT_TRUE(dir.Write("precious.dat", "the sysop's own file\r\n"));
  ASSERT_EQ(::symlink(dir.File("precious.dat").c_str(), dir.File("INUSE.TKW").c_str()), 0);
  auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForText("Create a new bulletin")) << door->Dump();
  EXPECT_NE(dir.Read("INUSE.TKW").find("is currently being played by"), std::string::npos);
  ASSERT_TRUE(door->Send(key::Alt('h')));
  EXPECT_EQ(door->WaitForExit().code, 0) << door->Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW")));
  EXPECT_EQ(dir.Read("precious.dat"), "the sysop's own file\r\n");
}

// Two doors started at the same moment: one is in, the other shows the
// first one's marker with its whole text, every round.
TEST(InUseMarker, TwoDoorsStartedTogetherShowTheWholeMarker) {
  constexpr int kRounds = 40;
  ScratchDir dir;
  MakeBoard(dir, 1);
  for (int round = 0; round < kRounds; ++round) {
    auto a = StartDoor(dir, {"CONFIG.TKW", "/L", "Node", "One"});
    auto b = StartDoor(dir, {"CONFIG.TKW", "/L", "Node", "Two"});
    ASSERT_TRUE(a && b);
    auto in_or_busy = [](const VirtualScreen& s) {
      const std::string t = s.Text();
      return t.find("Create a new bulletin") != std::string::npos ||
             t.find("Hit RETURN to continue") != std::string::npos;
    };
    ASSERT_TRUE(a->WaitFor(in_or_busy)) << a->Dump();
    ASSERT_TRUE(b->WaitFor(in_or_busy)) << b->Dump();
    const bool a_in = a->ScreenText().find("Create a new bulletin") != std::string::npos;
    const bool b_in = b->ScreenText().find("Create a new bulletin") != std::string::npos;
    ASSERT_NE(a_in, b_in) << round << a->Dump() << b->Dump();
    PtySession& busy = a_in ? *b : *a;
    const std::string in_name = a_in ? "Node One" : "Node Two";
    EXPECT_TRUE(busy.WaitForText("is currently being played by " + in_name)) << round << busy.Dump();
    a->Kill(SIGTERM);
    b->Kill(SIGTERM);
    EXPECT_EQ(a->WaitForExit().code, 1) << round;
    EXPECT_EQ(b->WaitForExit().code, 1) << round;
    ASSERT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << round;
  }
}

// No placement the setup allows locks callers out: with every header item
// at the last column, each question still takes an answer and the
// bulletin is saved.
TEST(Configuration, HeaderItemsAtTheLastColumnStillLetACallerPost) {
  ScratchDir dir;
  MakeBoard(dir, 0, [](ConfigRecord* cfg) {
    for (std::size_t i = 1; i <= 7; ++i) cfg->ItemX[i] = 80;
    cfg->CenterSubject = false;
  });
  auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(WriteAndSave(*door, "Saturday"));
  EXPECT_EQ(door->WaitForExit().code, 200) << door->Dump();
  BulletinRecord saved;
  ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), dir.File("BULLETIN.TKW"), 1, &saved).ok());
  EXPECT_EQ(saved.Subject, "S");
  EXPECT_EQ(saved.WhoTo, "Everyone");
}

// A board deep in the file system: the door and the nightly run both take
// the configuration's path whole.
TEST(Configuration, LongBoardPathIsUsedWhole) {
  ScratchDir root;
  const std::string sub = "srv/bbs/boards-of-the-county-network/the-long-named-board/tackwright-bulletins/main";
  ASSERT_TRUE(std::filesystem::create_directories(root.File(sub)));
  const std::string board = root.File(sub);
  ASSERT_GE(board.size(), 100u) << board;  // the DOS program kept 64
  ASSERT_TRUE(maint::WriteSampleBoard(board, 1, TodayDayNumber()).ok());

  PtyOptions options;
  options.argv = {Door(), board + "/CONFIG.TKW", "/L"};
  options.cwd = board;
  auto door = StartDoor(options);
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForText("Create a new bulletin")) << door->Dump();
  EXPECT_NE(root.Read(sub + "/INUSE.TKW").find("is currently being played by"), std::string::npos);
  ASSERT_TRUE(door->Send(key::Alt('h')));
  EXPECT_EQ(door->WaitForExit().code, 0) << door->Dump();

  options.argv = {Maint(), board + "/CONFIG.TKW", "/F"};
  auto maint = StartProgram(options);
  ASSERT_TRUE(maint);
  EXPECT_EQ(maint->WaitForExit().code, 200) << maint->Dump();
}

// A file error ends with its DOS number; the console tells the error, not
// the door's own message for the same number.
TEST(FileErrors, ShowTheirReportInsteadOfTheDoorsMessageForTheNumber) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> spoil;
    std::function<void(ConfigRecord*)> edit;
    int code;
    const char* not_shown;
  };
  const Case cases[] = {
      {"data file in a missing directory", [](const ScratchDir&) {},
       [](ConfigRecord* cfg) { cfg->BulletinFileName = "NO/BULL.TKW"; }, 3, "User Inactivity Timeout"},
      {"data file that is a directory",
       [](const ScratchDir& dir) {
         std::filesystem::remove(dir.File("BULLETIN.TKW"));
         std::filesystem::create_directory(dir.File("BULLETIN.TKW"));
       },
       {}, 5, "DORINFO1.DEF file not found."},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBoard(dir, 1, c.edit);
    c.spoil(dir);
    auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
    ASSERT_TRUE(door);
    const ExitResult end = door->WaitForExit();
    EXPECT_EQ(end.code, c.code) << c.what << " " << end << door->Dump();
    EXPECT_TRUE(door->WaitForText("Runtime error " + std::to_string(c.code))) << c.what << door->Dump();
    EXPECT_TRUE(door->WaitForText("BULL")) << c.what << door->Dump();
    EXPECT_EQ(door->Output().find(c.not_shown), std::string::npos) << c.what << door->Dump();
    EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Callers who stop reading.

const std::string kRemoteDorinfo = testing::DorinfoText({.baud = "38400 BAUD,N,8,1", .node_line = false});
constexpr const char kDoor32[] = "2\r\n7\r\n57600\r\nTest BBS\r\n12\r\nJohn Smith\r\nJohn\r\n20\r\n30\r\n1\r\n1\r\n";

// A board whose header template is far more than any line holds unread,
// so that a caller who stops reading stalls the door while it shows it.
void MakeStallingBoard(const ScratchDir& dir, bool door32) {
  MakeBoard(dir, 1, [door32](ConfigRecord* cfg) {
    cfg->AnsiInputFile = "BIG.ANS";
    cfg->DropFilePath = door32 ? "DOOR32.SYS" : "DORINFO1.DEF";
  });
  std::string big;
  while (big.size() < 1024 * 1024) big += "A header line drawn by the sysop, row after row after row of it.\r\n";
  ASSERT_TRUE(dir.Write("BIG.ANS", big));
  ASSERT_TRUE(dir.Write("DORINFO1.DEF", kRemoteDorinfo));
  ASSERT_TRUE(dir.Write("DOOR32.SYS", kDoor32));
}

// The test's ends of a caller's line that the door gets as standard input
// and output (pipes) or as a DOOR32.SYS socket. The caller types, but reads
// only when the test says so.
struct SilentCaller {
  explicit SilentCaller(bool socket) {
    if (socket) {
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock), 0);
    } else {
      EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
      EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    }
  }
  ~SilentCaller() {
    for (int fd : {in[0], in[1], out[0], out[1], sock[0], sock[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void Place(PtyOptions* options) const {
    if (sock[0] >= 0) {
      options->fds = {{sock[1], 7}};
    } else {
      options->stdin_fd = in[0];
      options->stdout_fd = out[1];
    }
  }
  void CloseChildEnds() {
    for (int* fd : {&in[0], &out[1], &sock[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  bool Type(std::string_view keys) const {
    const int fd = sock[0] >= 0 ? sock[0] : in[1];
    return ::write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // Reads what the door sent up to the text (the door ignores keys typed
  // before its first question); false when it did not come in time.
  bool ReadUntil(std::string_view text) const {
    const int fd = sock[0] >= 0 ? sock[0] : out[0];
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    std::string seen;
    while (seen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Bytes sent to the caller and not read.
  int Unread() const {
    int n = 0;
    ::ioctl(sock[0] >= 0 ? sock[0] : out[0], FIONREAD, &n);
    return n;
  }
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int sock[2] = {-1, -1};
};

std::unique_ptr<PtySession> StartRemoteDoor(const ScratchDir& dir, SilentCaller& caller, bool fast_clock) {
  PtyOptions options;
  options.argv = {Door(), "CONFIG.TKW"};
  if (fast_clock) {
    AddFakeClock(&options.env, kHundredfoldClock);
  }
  options.cwd = dir.path();
  caller.Place(&options);
  auto door = StartDoor(options);
  caller.CloseChildEnds();
  return door;
}

// On a clock a hundred times fast, a minute without the caller taking a
// byte passes in well under a second: the door gives the caller up as
// lost, through its exit routine, on either kind of line.
TEST(StalledCaller, IsGivenUpAsLostAfterTheStallLimit) {
  for (bool socket : {false, true}) {
    ScratchDir dir;
    MakeStallingBoard(dir, socket);
    SilentCaller caller(socket);
    auto door = StartRemoteDoor(dir, caller, true);
    ASSERT_TRUE(door);
    ASSERT_TRUE(caller.ReadUntil("[P]? ")) << door->Dump();
    ASSERT_TRUE(caller.Type("n"));
    const ExitResult end = door->WaitForExit();
    EXPECT_EQ(end.code, 1) << (socket ? "socket " : "pipes ") << end << door->Dump();
    EXPECT_TRUE(door->WaitForText("Carrier Lost")) << door->Dump();
    EXPECT_GT(caller.Unread(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << socket;
  }
}

// A hang-up or a terminate signal while the door is stuck in a write to a
// full pipe ends it at once (the stall limit is a minute away).
TEST(StalledCaller, SignalEndsTheDoorStuckInAWrite) {
  for (int sig : {SIGHUP, SIGTERM}) {
    ScratchDir dir;
    MakeStallingBoard(dir, false);
    SilentCaller caller(false);
    auto door = StartRemoteDoor(dir, caller, false);
    ASSERT_TRUE(door);
    ASSERT_TRUE(caller.ReadUntil("[P]? ")) << door->Dump();
    ASSERT_TRUE(caller.Type("n"));
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    // Most of a pipe's 64 KB filled: the door is in the write that waits
    // for the rest to drain.
    while (caller.Unread() < 40 * 1024 && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(door->Running()) << door->Dump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the pipe's fill, not a wait for time
    }
    ASSERT_GE(caller.Unread(), 40 * 1024);
    door->Kill(sig);
    const ExitResult end = door->WaitForExit(std::chrono::seconds(10));
    EXPECT_EQ(end.code, 1) << sig << " " << end << door->Dump();
    EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW"))) << sig;
  }
}

// A caller hangs up while the door waits for the data file's lock (a
// nightly run holds it): the door ends at once, the data file untouched.
TEST(StalledCaller, HangUpEndsTheWaitForTheDataFilesLock) {
  ScratchDir dir;
  MakeBoard(dir, 1);
  const std::string data = dir.Read("BULLETIN.TKW");
  auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*door, "Locked out"));
  const int held = ::open(dir.File("BULLETIN.TKW.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(door->Send("Hello"));
  ASSERT_TRUE(door->WaitForText("Hello")) << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  // The store has the data file's lock file open: it waits for the lock.
  auto has_data_file_open = [&] {
    const std::string fds = "/proc/" + std::to_string(door->pid()) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      if (std::filesystem::read_symlink(entry.path(), ec).filename() == "BULLETIN.TKW.lck") return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (!has_data_file_open() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(door->Running()) << door->Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the door's state, not a wait for time
  }
  ASSERT_TRUE(has_data_file_open());
  door->Kill(SIGHUP);
  const ExitResult end = door->WaitForExit(std::chrono::seconds(10));
  EXPECT_EQ(end.code, 1) << end << door->Dump();
  EXPECT_TRUE(door->WaitForText("Carrier Lost")) << door->Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW")));
  ::close(held);
  EXPECT_TRUE(SameBytes(dir.Read("BULLETIN.TKW"), data));
}

// A header template that is a FIFO nobody writes: a hang-up while the door
// waits on it (to open it, or to read it) ends the door at once.
TEST(StalledCaller, HangUpEndsTheWaitOnATemplateThatIsAFifo) {
  ScratchDir dir;
  MakeBoard(dir, 1, [](ConfigRecord* cfg) { cfg->AnsiInputFile = "PIPE.ANS"; });
  ASSERT_EQ(::mkfifo(dir.File("PIPE.ANS").c_str(), 0644), 0);
  auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForText("Create a new bulletin")) << door->Dump();
  ASSERT_TRUE(door->Send("n"));
  // Either the door has the FIFO open for reading (a writer may then open
  // it without waiting) and waits for bytes, or it refused the FIFO and
  // went on to the banner.
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (writer < 0 && door->ScreenText().find("Press a key to continue") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(door->Running()) << door->Dump();
    writer = ::open(dir.File("PIPE.ANS").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the FIFO, not a wait for time
  }
  // Where the kernel says what the door waits in, wait until that is the
  // FIFO's read.
  while (writer >= 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream wchan("/proc/" + std::to_string(door->pid()) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    if (where.empty() || where == "0" || where.find("pipe") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the door's state, not a wait for time
  }
  door->Kill(SIGHUP);
  const ExitResult end = door->WaitForExit(std::chrono::seconds(10));
  EXPECT_EQ(end.code, 1) << end << door->Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.File("INUSE.TKW")));
  if (writer >= 0) ::close(writer);
}

}  // namespace
}  // namespace tkw::ptytest
