// build/tkwdoor as a BBS starts it: on a pseudo-terminal of its own, with the
// caller on standard input and output or on an inherited socket, read through
// a terminal emulator. Each test makes a sample board in a fresh directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/dates.h"
#include "maint/sample.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/door_program.h"
#include "tests/support/sample_board.h"

namespace tkw::ptytest {
namespace {

constexpr const char kQuestion[] = "Create a new bulletin [N] or edit a previous one [P]?";
constexpr const char kBanner[] = "Press a key to continue";

// A sample board with its configuration changed by edit.
void MakeBoard(const ScratchDir& dir, int bulletins, const std::function<void(ConfigRecord*)>& edit = {}) {
  ASSERT_TRUE(maint::WriteSampleBoard(dir.path(), bulletins, TodayDayNumber()).ok());
  ConfigRecord cfg;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir.File("CONFIG.TKW"), &cfg).ok());
  cfg.SysopName = "Sam Sysop";
  if (edit) edit(&cfg);
  ASSERT_TRUE(WriteConfigFile(dir.File("CONFIG.TKW"), cfg).ok());
}

// A drop file with a security level or minutes that are no number.
std::string BadNumberDorinfo(const std::string& com, const std::string& security, const std::string& minutes) {
  return testing::DorinfoText({.bbs = "BBS", .sysop_first = "S", .sysop_last = "S", .com = com, .baud = "2400",
                               .first = "A", .last = "B", .location = "X", .security = security,
                               .minutes = minutes, .node_line = false});
}

std::string Dorinfo(const std::string& com, const std::string& first, const std::string& last) {
  return testing::DorinfoText({.com = com, .baud = "38400 BAUD,N,8,1", .first = first, .last = last});
}

TEST(TkwdoorProgramTest, SysopInLocalModeSeesTheDoorInUtf8) {
  ScratchDir dir;
  MakeBoard(dir, 3);
  // Lower-case switches: CONFIG.TKW of the current directory, the sysop by
  // the configured name, with 60 minutes.
  auto door = StartDoor(dir, {"/f", "/l"});
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  // The sysop's status bar on rows 24 and 25 names the caller and the door.
  ASSERT_TRUE(door->WaitFor([](const VirtualScreen& s) {
    const std::string bar = s.Row(24) + s.Row(25);
    return bar.find("Sam Sysop") != std::string::npos && bar.find("Tackwright v1.50") != std::string::npos &&
           bar.find("60") != std::string::npos;
  })) << door->Dump();
  EXPECT_EQ(door->CellAt(1, 1).fg, 14);  // yellow question
  EXPECT_TRUE(dir.Read("INUSE.TKW").find("is currently being played by Sam Sysop") != std::string::npos);

  ASSERT_TRUE(door->Send("n"));
  // The header template, then the banner on row 23 in white on red, with
  // the CP437 block shown as its Unicode character.
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
  EXPECT_NE(door->ScreenRow(23).find("\u25A0"), std::string::npos) << door->Dump();
  EXPECT_EQ(door->CellAt(23, 2).fg, 15);
  EXPECT_EQ(door->CellAt(23, 2).bg, 4);
  EXPECT_NE(door->ScreenText().find("From"), std::string::npos) << door->Dump();

  ASSERT_TRUE(door->Send(key::Alt('h')));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 0) << result << door->Dump();
  EXPECT_TRUE(door->WaitForText("\u25A0 Normal termination")) << door->Dump();
  EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  EXPECT_EQ(dir.Read("BULLETIN.TKW").size(), 4u * 1897u);
}

TEST(TkwdoorProgramTest, CallerThroughStandardInputAndOutputWithDorinfo) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  ASSERT_TRUE(dir.Write("DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH")));
  auto caller = CallerLine::Pipes(Emulation::kCp437);
  auto door = StartDoor(dir, {"CONFIG.TKW"}, caller.get());
  ASSERT_TRUE(door);
  ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
  ASSERT_TRUE(caller->Send("N"));
  ASSERT_TRUE(caller->WaitForRowText(23, kBanner)) << caller->Dump();
  EXPECT_EQ(caller->CellAt(23, 2).bg, 4);

  // The carrier drops: the door ends with code 1 and its marker goes.
  caller->HangUp();
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 1) << result << door->Dump();
  // The exit line goes to standard error, in the terminal's UTF-8.
  EXPECT_TRUE(door->WaitForText("\u25a0 Carrier Lost")) << door->Dump();
  EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  // No bulletin was stored: the data file the limit check made is gone.
  EXPECT_EQ(dir.Read("BULLETIN.TKW"), "");
}

TEST(TkwdoorProgramTest, CallerWhoseStandardInputIsClosedGetsTheWarningOnTheTerminal) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  ASSERT_TRUE(dir.Write("DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH")));
  // Standard input closed: no caller's line. The terminal stays the
  // console and shows the warning; its keyboard went with standard input,
  // so the run ends as a lost caller, through the exit routine.
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&-", Door(), "CONFIG.TKW"};
  options.cwd = dir.path();
  auto door = StartDoor(options);
  ASSERT_TRUE(door);
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 1) << result << door->Dump();
  const std::string out = door->Output();
  const size_t warning = out.find("\u25a0 Warning:  Fossil not detected.  Local mode only until fossil installed!");
  ASSERT_NE(warning, std::string::npos) << door->Dump();
  EXPECT_NE(out.find("Press ENTER to continue...", warning), std::string::npos) << door->Dump();
  EXPECT_TRUE(door->WaitForText("\u25a0 Carrier Lost")) << door->Dump();
  EXPECT_EQ(dir.Read("INUSE.TKW"), "");
}

TEST(TkwdoorProgramTest, CallerOnADoor32SocketWithTheConsoleOnTheTerminal) {
  ScratchDir dir;
  MakeBoard(dir, 2, [](ConfigRecord* cfg) { cfg->DropFilePath = "DOOR32.SYS"; });
  auto caller = CallerLine::SocketPair(Emulation::kCp437);
  constexpr int kHandle = 7;
  ASSERT_TRUE(dir.Write("DOOR32.SYS", "2\r\n7\r\n57600\r\nTest BBS\r\n12\r\nmary o'neil\r\nMary\r\n20\r\n30\r\n1\r\n1\r\n"));
  auto door = StartDoor(dir, {"CONFIG.TKW"}, nullptr, {{caller->child_in(), kHandle}});
  ASSERT_TRUE(door);
  caller->CloseChildEnds();
  ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
  // The sysop's console mirrors the caller's screen and keeps the status bar.
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->WaitFor([](const VirtualScreen& s) {
    return (s.Row(24) + s.Row(25)).find("Mary O'neil") != std::string::npos;
  })) << door->Dump();

  ASSERT_TRUE(caller->Send("n"));
  ASSERT_TRUE(caller->WaitForRowText(23, kBanner)) << caller->Dump();
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();

  // The sysop ends the call from the local keyboard.
  ASSERT_TRUE(door->Send(key::Alt('h')));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 0) << result << door->Dump();
  EXPECT_TRUE(door->WaitForText("Normal termination")) << door->Dump();
  EXPECT_EQ(dir.Read("INUSE.TKW"), "");
}

TEST(TkwdoorProgramTest, HangUpAndTerminateSignalsEndWithCode1) {
  for (int sig : {SIGHUP, SIGTERM}) {
    ScratchDir dir;
    MakeBoard(dir, 1);
    auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    door->Kill(sig);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 1) << sig << " " << result << door->Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "") << sig;
  }
}

// A header template that is a pipe, a device or a huge file is refused at
// once with the display's error line: the door goes on and its marker goes
// at the end, instead of the node hanging with the marker held.
TEST(TkwdoorProgramTest, TemplateThatIsNoOrdinaryFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* template_name;
    std::function<bool(const ScratchDir&)> make;
  };
  const std::vector<Case> cases{
      {"a FIFO", "FIFO.ANS", [](const ScratchDir& d) { return ::mkfifo(d.File("FIFO.ANS").c_str(), 0644) == 0; }},
      {"the zero device", "/dev/zero", [](const ScratchDir&) { return true; }},
      {"a 3 GB sparse file", "HUGE.ANS",
       [](const ScratchDir& d) {
         const int fd = ::open(d.File("HUGE.ANS").c_str(), O_CREAT | O_WRONLY, 0644);
         const bool made = fd >= 0 && ::ftruncate(fd, 3LL << 30) == 0;
         if (fd >= 0) ::close(fd);
         return made;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeBoard(dir, 1, [&c](ConfigRecord* cfg) { cfg->AnsiInputFile = c.template_name; });
    ASSERT_TRUE(c.make(dir));
    auto door = StartDoor(dir, {"CONFIG.TKW", "/L"});
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    ASSERT_TRUE(door->Send("n"));
    ASSERT_TRUE(door->WaitForText("Error :5 File Not Found...")) << door->Dump();
    ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
    ASSERT_TRUE(door->Send(key::Alt('h')));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 0) << result << door->Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  }
}

TEST(TkwdoorProgramTest, TwoNodesAtOnceLetExactlyOneIn) {
  // Several rounds: the two doors race for the marker each time.
  for (int round = 0; round < 5; ++round) {
    ScratchDir dir;
    MakeBoard(dir, 1);
    auto a = StartDoor(dir, {"CONFIG.TKW", "/L", "Node", "One"});
    auto b = StartDoor(dir, {"CONFIG.TKW", "/L", "Node", "Two"});
    ASSERT_TRUE(a && b);
    auto in_or_busy = [](const VirtualScreen& s) {
      const std::string t = s.Text();
      return t.find(kQuestion) != std::string::npos || t.find("Hit RETURN to continue") != std::string::npos;
    };
    ASSERT_TRUE(a->WaitFor(in_or_busy)) << a->Dump();
    ASSERT_TRUE(b->WaitFor(in_or_busy)) << b->Dump();
    const bool a_in = a->ScreenText().find(kQuestion) != std::string::npos;
    const bool b_in = b->ScreenText().find(kQuestion) != std::string::npos;
    ASSERT_NE(a_in, b_in) << round << a->Dump() << b->Dump();
    PtySession& in = a_in ? *a : *b;
    PtySession& busy = a_in ? *b : *a;
    const std::string in_name = a_in ? "Node One" : "Node Two";

    // The busy node shows the other's marker and waits for RETURN.
    ASSERT_TRUE(busy.WaitForText("is currently being played by " + in_name + " on another node.")) << busy.Dump();
    ASSERT_TRUE(busy.Send("\r"));
    ExitResult result = busy.WaitForExit();
    EXPECT_EQ(result.code, 12) << result << busy.Dump();
    EXPECT_TRUE(busy.WaitForText("Tackwright in use on another node.")) << busy.Dump();
    EXPECT_NE(dir.Read("INUSE.TKW").find(in_name), std::string::npos);  // still the other node's

    ASSERT_TRUE(in.Send(key::Alt('h')));
    result = in.WaitForExit();
    EXPECT_EQ(result.code, 0) << result << in.Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  }
}

TEST(TkwdoorProgramTest, StaleMarkerOfADeadRunIsTakenOver) {
  ScratchDir dir;
  MakeBoard(dir, 1);
  auto first = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->WaitForRowText(1, kQuestion)) << first->Dump();
  first->Kill(SIGKILL);  // dies without its exit routine
  first->WaitForExit();
  ASSERT_NE(dir.Read("INUSE.TKW"), "");

  auto second = StartDoor(dir, {"CONFIG.TKW", "/L"});
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->WaitForRowText(1, kQuestion)) << second->Dump();
  ASSERT_TRUE(second->Send(key::Alt('h')));
  EXPECT_EQ(second->WaitForExit().code, 0);
  EXPECT_EQ(dir.Read("INUSE.TKW"), "");
}

TEST(TkwdoorProgramTest, MissingConfigurationEndsWith13) {
  ScratchDir dir;
  auto door = StartDoor(dir, {"NOPE.CFG", "/L"});
  ASSERT_TRUE(door);
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 13) << result << door->Dump();
  EXPECT_TRUE(door->WaitForText("\u25A0 Config File: NOPE.CFG not found.")) << door->Dump();
}

// Started by hand without a parameter: code 13 as for any missing
// configuration, and a hint on standard error after the console line.
TEST(TkwdoorProgramTest, NoParametersEndWith13AndPointToHelp) {
  ScratchDir dir;
  auto door = StartDoor(dir, {});
  ASSERT_TRUE(door);
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 13) << result << door->Dump();
  EXPECT_TRUE(door->WaitForText("tkwdoor: no configuration file named; see tkwdoor --help")) << door->Dump();
}

// Local mode on a terminal too small for the screen and the status bar:
// one line and code 1, before the terminal or the board is touched.
TEST(TkwdoorProgramTest, LocalModeOnATooSmallTerminalSaysSoAndStops) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  // The character set switch may stand before /L, as anywhere after CONFIG.
  const struct {
    int columns, rows;
    std::vector<std::string> args;
  } cases[] = {
      {80, 24, {"CONFIG.TKW", "/l"}},
      {64, 25, {"CONFIG.TKW", "/L"}},
      {64, 25, {"CONFIG.TKW", "/C", "/L"}},
  };
  for (const auto& [columns, rows, args] : cases) {
    PtyOptions options;
    options.argv = {Door()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    options.columns = columns;
    options.rows = rows;
    auto door = StartDoor(options);
    ASSERT_TRUE(door);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 1) << result << door->Dump();
    // Read as bytes: the narrow terminal wraps the line.
    EXPECT_TRUE(door->WaitForOutput("tkwdoor: local mode needs a terminal of at least 80 x 25; this one is " +
                                    std::to_string(columns) + " x " + std::to_string(rows) + "."))
        << door->Dump();
    EXPECT_EQ(door->Output().find('\x1b'), std::string::npos) << door->Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
    EXPECT_EQ(dir.Read("BULLETIN.TKW"), "");
  }
}

// Local mode with the keyboard or the screen redirected away from the
// terminal: one line on the terminal and code 1, never a bare "Carrier Lost",
// and the board untouched.
TEST(TkwdoorProgramTest, LocalModeRedirectedSaysSoAndStops) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  struct Case {
    const char* redirected;
    bool stdin_null;
    bool stdout_null;
  };
  for (const Case& c : {Case{"input", true, false}, Case{"output", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.redirected);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    PtyOptions options;
    options.argv = {Door(), "CONFIG.TKW", "/L"};
    options.cwd = dir.path();
    if (c.stdin_null) options.stdin_fd = null_fd;
    if (c.stdout_null) options.stdout_fd = null_fd;
    auto door = StartDoor(options);
    ::close(null_fd);
    ASSERT_TRUE(door);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 1) << result << door->Dump();
    EXPECT_TRUE(door->WaitForText("tkwdoor: local mode needs a terminal on standard input and output")) << door->Dump();
    EXPECT_EQ(door->Output().find("Carrier Lost"), std::string::npos) << door->Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
    EXPECT_EQ(dir.Read("BULLETIN.TKW"), "");
  }
}

// In the C locale the console gets the CP437 bytes as they are.
TEST(TkwdoorProgramTest, ConsoleInTheCLocaleGetsCp437Bytes) {
  ScratchDir dir;
  MakeBoard(dir, 0);
  PtyOptions options;
  options.argv = {Door(), "CONFIG.TKW", "/L"};
  options.cwd = dir.path();
  options.lang = "C";
  auto door = StartDoor(options);
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->Send("n"));
  ASSERT_TRUE(door->WaitForRowText(23, kBanner)) << door->Dump();
  EXPECT_NE(door->ScreenRow(23).find("\u25A0"), std::string::npos) << door->Dump();
  EXPECT_NE(door->Output().find('\xFE'), std::string::npos);
  EXPECT_EQ(door->Output().find("\xE2\x96\xA0"), std::string::npos);  // no UTF-8 form
  ASSERT_TRUE(door->Send(key::Alt('h')));
  EXPECT_EQ(door->WaitForExit().code, 0);
}

// The kit's minute watches on the real clock, run a hundred times faster.
TEST(TkwdoorProgramTest, InactivityAndTimeLimitOnAFastClock) {
  struct Case {
    std::vector<std::string> params;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"CONFIG.TKW", "/L"}, 3, "User Inactivity Timeout"},
      // The caller is on the terminal: the exit line is not theirs to see.
      {{"CONFIG.TKW", "FIX"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBoard(dir, 0);
    // A caller with two minutes left, for the FIX run (COM0 is no local
    // sysop: the caller is on the terminal).
    ASSERT_TRUE(dir.Write("DORINFO1.DEF",
                          testing::DorinfoText({.bbs = "BBS", .com = "COM0", .baud = "0 BAUD", .location = "Here",
                                                .security = "10", .minutes = "2", .node_line = false})));
    PtyOptions options;
    options.argv = {Door()};
    AddFakeClock(&options.env, kHundredfoldClock);
    options.argv.insert(options.argv.end(), c.params.begin(), c.params.end());
    options.cwd = dir.path();
    auto door = StartDoor(options);
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, c.code) << result << door->Dump();
    if (c.message != nullptr) {
      EXPECT_TRUE(door->WaitForText(c.message)) << door->Dump();
    } else {
      EXPECT_EQ(door->Output().find("Time Limit Exceeded"), std::string::npos) << door->Dump();
    }
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  }
}

// Drop files are the BBS's, and bad ones must give a clear end, not a crash.
TEST(TkwdoorProgramTest, BadDropFilesEndWithTheirErrorNumber) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> mode;
    int code;
  };
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37 + 11) & 0xFF);
  const Case cases[] = {
      {"DORINFO1.DEF", "Test BBS\r\nSam\r\n", {}, 100},
      {"DORINFO1.DEF", garbage, {}, 100},
      {"DORINFO1.DEF", BadNumberDorinfo("COM1", "lots", "10"), {}, 106},
      {"DORINFO1.DEF", BadNumberDorinfo("COM0", "10", "many"), {"FIX"}, 106},
      {"DOOR.SYS", "COM1:\r\n", {}, 100},
      {"DOOR32.SYS", "2\r\n", {}, 100},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBoard(dir, 0, [&](ConfigRecord* cfg) { cfg->DropFilePath = c.name; });
    ASSERT_TRUE(dir.Write(c.name, c.bytes));
    // Standard error into a log of the BBS's: were it the terminal, which
    // is the caller's, the report would go to the system log instead.
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>err", Door(), "CONFIG.TKW"};
    options.argv.insert(options.argv.end(), c.mode.begin(), c.mode.end());
    options.cwd = dir.path();
    auto door = StartDoor(options);
    ASSERT_TRUE(door);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, c.code) << c.name << " " << result << door->Dump();
    // The report line names the number and the file; before the drop file
    // is read, the terminal is the console that shows it.
    EXPECT_TRUE(door->WaitFor([&](const VirtualScreen& screen) {
      std::string text = screen.Text();
      for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return text.find(std::to_string(c.code)) != std::string::npos && text.find(c.name) != std::string::npos;
    })) << door->Dump();
    EXPECT_EQ(dir.Read("INUSE.TKW"), "");
  }
}

TEST(TkwdoorProgramTest, Door32WithoutASocketFallsBackToStandardInputAndOutput) {
  ScratchDir dir;
  MakeBoard(dir, 0, [](ConfigRecord* cfg) { cfg->DropFilePath = "DOOR32.SYS"; });
  ASSERT_TRUE(dir.Write("DOOR32.SYS", "2\r\n-1\r\n57600\r\nTest BBS\r\n12\r\nJohn Smith\r\nJohn\r\n20\r\n30\r\n1\r\n1\r\n"));
  auto caller = CallerLine::Pipes(Emulation::kCp437);
  auto door = StartDoor(dir, {"CONFIG.TKW"}, caller.get());
  ASSERT_TRUE(door);
  ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
  caller->HangUp();
  EXPECT_EQ(door->WaitForExit().code, 1) << door->Dump();
}

}  // namespace
}  // namespace tkw::ptytest
