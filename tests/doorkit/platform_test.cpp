// The door kit on real terminals, pipes and sockets, through the probe door:
// what the sysop's console shows, what the caller receives, and how every
// kind of end comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/program.h"
#include "tests/support/dorinfo.h"
#include "tests/support/scratch_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TKW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TKW_UNDER_ASAN 1
#endif
#endif

namespace tkw::ptytest {
namespace {

using tkw::testing::ReadBytes;
using tkw::testing::ScratchDir;
using tkw::testing::WriteBytes;

constexpr const char kProbe[] = TKW_DOORKIT_PROBE;
constexpr const char kAltD[] = "\x1b" "d";
constexpr const char kAltH[] = "\x1b" "h";
// CP437 0xB0 0xB1 0xB2 0xC9 0xCD 0xBB as a person sees them.
constexpr const char kShades[] = "Probe ready \u2591\u2592\u2593 \u2554\u2550\u2557";

// The minutes the status bar shows on row 25; -1 when it shows none.
int MinutesShown(const VirtualScreen& screen) {
  const std::string row = screen.Row(25);
  const size_t at = row.find("Time left: ");
  if (at == std::string::npos) return -1;
  return std::atoi(row.c_str() + at + 11);
}
int MinutesShown(const PtySession& s) {
  const std::string row = s.ScreenRow(25);
  const size_t at = row.find("Time left: ");
  return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 11);
}

class KitOnRealMachine : public ::testing::Test {
 protected:
  std::string HookFile() const { return dir / "hooks.txt"; }
  std::string Hooks() const { return ReadBytes(HookFile()); }
  PtyOptions Probe(std::initializer_list<std::string> args) const {
    PtyOptions options;
    options.argv = {kProbe, HookFile()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    return options;
  }
  ScratchDir dir;
};

TEST_F(KitOnRealMachine, LocalConsoleIsRawWithTheStatusBarAndComesBackAtTheEnd) {
  auto s = StartProgram(Probe({"local"}));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText(kShades)) << s->Dump();
  ASSERT_TRUE(s->WaitForRowText(24, "Sam Sysop")) << s->Dump();
  EXPECT_EQ(s->ScreenRow(24).find(" of "), std::string::npos) << s->Dump();
  EXPECT_EQ(s->ScreenRow(24).find("Security"), std::string::npos) << s->Dump();
  EXPECT_TRUE(s->WaitForOutput("Time left: 60 min")) << s->Dump();
  EXPECT_TRUE(s->WaitForRowText(25, "Tackwright v1.50")) << s->Dump();
  EXPECT_EQ(s->ScreenRow(25).find("BAUD"), std::string::npos) << s->Dump();

  // Ctrl-C is a plain (ignored) byte, not an interrupt.
  ASSERT_TRUE(s->Send("ab\x03" "c\r"));
  ASSERT_TRUE(s->WaitForText("Got [abc]")) << s->Dump();
  // Ctrl-Z and Ctrl-Q reach the door: no suspend, no flow control.
  ASSERT_TRUE(s->Send("\x1a"));
  ASSERT_TRUE(s->WaitForText("Key 26")) << s->Dump();
  ASSERT_TRUE(s->Send("\x11"));
  ASSERT_TRUE(s->WaitForText("Key 17")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kUp));
  ASSERT_TRUE(s->WaitForText("Key 72 ext")) << s->Dump();
  ASSERT_TRUE(s->Send("\x1b"));
  ASSERT_TRUE(s->WaitForText("Key 27")) << s->Dump();
  // Typed at a UTF-8 console, e-acute comes back as its CP437 byte 130.
  ASSERT_TRUE(s->Send("\xc3\xa9"));
  ASSERT_TRUE(s->WaitForText("Key 130")) << s->Dump();
  // Alt-D takes a minute off (the wall clock may take one more meanwhile).
  const int before = MinutesShown(*s);
  ASSERT_GT(before, 50) << s->Dump();
  ASSERT_TRUE(s->Send(kAltD));
  ASSERT_TRUE(s->WaitFor([&](const VirtualScreen& screen) { return MinutesShown(screen) < before; })) << s->Dump();
  // Thirty lines later the text has scrolled within rows 1-23 only.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(s->Send("x"));
  ASSERT_TRUE(s->WaitFor([](const VirtualScreen& screen) {
    int lines = 0;
    for (int row = 1; row <= 22; ++row) lines += screen.Row(row) == "Key 120";
    return lines == 22 && screen.Row(23).empty();
  })) << s->Dump();
  EXPECT_NE(s->ScreenRow(24).find("Sam Sysop"), std::string::npos) << s->Dump();
  EXPECT_NE(s->ScreenRow(25).find("Time left: "), std::string::npos) << s->Dump();

  ASSERT_TRUE(s->Send(kAltH));
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 0) << end;
  EXPECT_EQ(Hooks(), "hook 0\n");
  const std::string out = s->Output();
  const size_t message = out.find("Probe ended with 0");
  ASSERT_NE(message, std::string::npos) << s->Dump();
  // The scroll region is given back after the exit message.
  EXPECT_NE(out.find("\x1b[r", message), std::string::npos);
  EXPECT_TRUE(s->CursorVisible());
}

TEST_F(KitOnRealMachine, ConsoleOutsideUtf8GetsTheCp437Bytes) {
  PtyOptions options = Probe({"local"});
  options.lang = "C";
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText(kShades)) << s->Dump();
  EXPECT_NE(s->Output().find("Probe ready \xb0\xb1\xb2 \xc9\xcd\xbb"), std::string::npos);
  ASSERT_TRUE(s->Send(kAltH));
  EXPECT_EQ(s->WaitForExit().code, 0);
}

const std::string kRemoteDorinfo = tkw::testing::DorinfoText({.bbs = "The Board", .node_line = false});

TEST_F(KitOnRealMachine, CallerOnStandardInputAndOutputGetsCp437AndHangingUpIsCode1) {
  WriteBytes(dir / "DORINFO1.DEF", kRemoteDorinfo);
  auto line = CallerLine::Pipes();
  PtyOptions options = Probe({"dorinfo", dir.path() + "/"});
  options.caller = line.get();
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(line->WaitForText(kShades)) << line->Dump();
  ASSERT_TRUE(line->Send("Jo\r"));
  ASSERT_TRUE(line->WaitForText("Got [Jo]")) << line->Dump();
  // Bytes go to the caller as they are: 0xFF is not doubled on a pipe.
  EXPECT_NE(line->Output().find("Got [Jo] \xff|"), std::string::npos);
  line->HangUp();
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 1) << end;
  EXPECT_EQ(Hooks(), "hook 1\n");
  // No local console: the exit line went to standard error (the terminal),
  // its CP437 in the locale's UTF-8.
  EXPECT_TRUE(s->WaitForText("\u25a0 Probe ended with 1")) << s->Dump();
  EXPECT_NE(s->Output().find("\xe2\x96\xa0 Probe ended with 1"), std::string::npos) << s->Dump();
}

TEST_F(KitOnRealMachine, ExitLineOnStandardErrorOutsideUtf8KeepsTheCp437Bytes) {
  WriteBytes(dir / "DORINFO1.DEF", kRemoteDorinfo);
  auto line = CallerLine::Pipes();
  PtyOptions options = Probe({"dorinfo", dir.path() + "/"});
  options.caller = line.get();
  // A locale that names another character set; one that names none (C)
  // gets UTF-8, as a log read with today's tools wants it.
  options.lang = "xx_YY.ISO-8859-1";
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(line->WaitForText(kShades)) << line->Dump();
  line->HangUp();
  EXPECT_EQ(s->WaitForExit().code, 1);
  ASSERT_TRUE(s->WaitForOutput("Probe ended with 1")) << s->Dump();
  EXPECT_NE(s->Output().find("\xfe Probe ended with 1"), std::string::npos) << s->Dump();
}

TEST_F(KitOnRealMachine, CallerOnATerminalGetsItInRawModeToo) {
  WriteBytes(dir / "DORINFO1.DEF", kRemoteDorinfo);
  // The pseudo-terminal is the caller's line here, as a BBS package makes
  // one for a door; there is no local console.
  auto s = StartProgram(Probe({"dorinfo", dir.path() + "/"}));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Name:")) << s->Dump();
  ASSERT_TRUE(s->Send("Jo\r"));
  ASSERT_TRUE(s->WaitForText("Got [Jo]")) << s->Dump();
  const struct {
    const char* key;
    const char* shown;
  } keys[] = {{"\x1a", "Key 26"}, {"\x03", "Key 3"}, {"\x13", "Key 19"}, {"\x11", "Key 17"}, {"\x04", "Key 4"}};
  for (const auto& k : keys) {
    ASSERT_TRUE(s->Send(k.key));
    ASSERT_TRUE(s->WaitForText(k.shown)) << s->Dump();
  }
  EXPECT_EQ(s->ScreenRow(24), "");  // no status bar on the caller's screen
  s->Kill(SIGHUP);
  EXPECT_EQ(s->WaitForExit().code, 1);
  EXPECT_EQ(Hooks(), "hook 1\n");
}

TEST_F(KitOnRealMachine, SigtermAndSighupEndThroughTheExitRoutineWithCode1) {
  for (int sig : {SIGTERM, SIGHUP}) {
    std::remove(HookFile().c_str());
    WriteBytes(dir / "DORINFO1.DEF", kRemoteDorinfo);
    auto line = CallerLine::Pipes();
    PtyOptions options = Probe({"dorinfo", dir.path() + "/"});
    options.caller = line.get();
    auto s = StartProgram(options);
    ASSERT_TRUE(s);
    ASSERT_TRUE(line->WaitForText("Name:")) << line->Dump();
    s->Kill(sig);
    const ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, 1) << "signal " << sig << ": " << end;
    EXPECT_EQ(Hooks(), "hook 1\n") << "signal " << sig;
  }
}

TEST_F(KitOnRealMachine, Door32SocketDropsTelnetCommandsAndKeepsTheTerminalAsConsole) {
  auto line = CallerLine::SocketPair();
  WriteBytes(dir / "DOOR32.SYS", "2\r\n7\r\n38400\r\nMystic\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n1\r\n");
  PtyOptions options = Probe({"door32", dir.path() + "/"});
  options.fds = {{line->child_in(), 7}};
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  line->CloseChildEnds();
  ASSERT_TRUE(line->WaitForText(kShades)) << line->Dump();
  ASSERT_TRUE(s->WaitForText(kShades)) << s->Dump();
  ASSERT_TRUE(s->WaitForRowText(24, "Jane Doe of Unknown")) << s->Dump();
  // Telnet negotiation mixed into the typing, and a telnet line end.
  ASSERT_TRUE(line->Send(std::string("J\xff\xfb\x01\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0x\r\n", 17)));
  ASSERT_TRUE(line->WaitForText("Got [Jx]")) << line->Dump();
  // The byte 255 goes out doubled, as telnet wants it.
  EXPECT_NE(line->Output().find("Got [Jx] \xff\xff|"), std::string::npos);
  // The LF of the telnet line end was no key: the next key reported is ours.
  ASSERT_TRUE(line->Send("q"));
  ASSERT_TRUE(line->WaitForText("Key 113")) << line->Dump();
  EXPECT_EQ(line->ScreenText().find("Key 10"), std::string::npos);
  ASSERT_TRUE(s->Send(kAltH));
  EXPECT_EQ(s->WaitForExit().code, 0);
  EXPECT_EQ(Hooks(), "hook 0\n");
}

TEST_F(KitOnRealMachine, Door32HandleThatIsNoSocketFallsBackToStandardInputAndOutput) {
  WriteBytes(dir / "DOOR32.SYS", "2\r\n-1\r\n38400\r\nMystic\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n1\r\n");
  auto line = CallerLine::Pipes();
  PtyOptions options = Probe({"door32", dir.path() + "/"});
  options.caller = line.get();
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(line->WaitForText(kShades)) << line->Dump();
  line->HangUp();
  EXPECT_EQ(s->WaitForExit().code, 1);
}

TEST_F(KitOnRealMachine, ClosedStandardInputIsNoLineAndTheTerminalShowsWhy) {
  WriteBytes(dir / "DORINFO1.DEF", kRemoteDorinfo);
  // The BBS starts the door with its standard input closed: there is no
  // caller's line, and the terminal, still the console, says so. The
  // keyboard is gone with standard input, which ends the run as a lost
  // caller; no file opened meanwhile is read in its place.
  PtyOptions options = Probe({"dorinfo", dir.path() + "/"});
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&-"};
  argv.insert(argv.end(), options.argv.begin(), options.argv.end());
  options.argv = argv;
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 1) << end << s->Dump();
  EXPECT_EQ(Hooks(), "hook 1\n");
  const std::string out = s->Output();
  const size_t warning = out.find("No line");
  ASSERT_NE(warning, std::string::npos) << s->Dump();
  EXPECT_NE(out.find("Probe ended with 1", warning), std::string::npos) << s->Dump();
}

TEST_F(KitOnRealMachine, CrashGivesTheTerminalBackBeforeTheProgramDies) {
#ifdef TKW_UNDER_ASAN
  GTEST_SKIP() << "the sanitizers keep their own crash handlers";
#else
  auto s = StartProgram(Probe({"local"}));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Name:")) << s->Dump();
  ASSERT_TRUE(s->Send("\r"));
  ASSERT_TRUE(s->WaitForText("Got []")) << s->Dump();
  const size_t before = s->OutputSize();
  ASSERT_TRUE(s->Send("\x18"));
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.signal, SIGABRT) << end;
  EXPECT_NE(s->Output().find("\x1b[r", before), std::string::npos);
#endif
}

TEST_F(KitOnRealMachine, FiveQuietMinutesOnASpedUpClockAreCode3WithBells) {
  PtyOptions options = Probe({"local"});
  AddFakeClock(&options.env, "+0 x60");
  auto s = StartProgram(options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Name:")) << s->Dump();
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 3) << end << s->Dump();
  EXPECT_EQ(Hooks(), "hook 3\n");
  const std::string out = s->Output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 4);
  EXPECT_NE(out.find("Time left: 56 min"), std::string::npos);
}

}  // namespace
}  // namespace tkw::ptytest
