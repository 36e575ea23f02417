// The harness tried on small shell commands whose screens are known.
#include "tests/harness/pty_session.h"

#include "tests/harness/fake_clock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tkw::ptytest {
namespace {

std::unique_ptr<PtySession> Shell(const std::string& script, PtyOptions options = {}) {
  options.argv = {"/bin/sh", "-c", script};
  std::string error;
  auto s = PtySession::Start(options, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

TEST(PtySessionTest, TextColoursAndCursor) {
  auto s = Shell(
      "printf '\\033[2J\\033[1;1HHello\\033[5;10H\\033[1;33;44mWorld\\033[0;31mX\\033[0;1;37;40mB\\033[3;4H'; "
      "read x");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForRowText(5, "WorldXB")) << s->Dump();
  EXPECT_EQ(s->ScreenRow(1), "Hello");
  EXPECT_EQ(s->ScreenRow(5), "         WorldXB");
  EXPECT_EQ(s->RowText(5, 10, 3), "Wor");
  EXPECT_TRUE(s->WaitForTextAt(5, 10, "World"));

  const Cell w = s->CellAt(5, 10);
  EXPECT_EQ(w.text, "W");
  EXPECT_EQ(w.fg, 14);  // bold yellow is the PC's yellow
  EXPECT_EQ(w.bg, 1);   // blue
  EXPECT_TRUE(w.bold);
  EXPECT_EQ(w.Attribute(), 14 + 16 * 1);
  const Cell x = s->CellAt(5, 15);
  EXPECT_EQ(x.fg, 4);  // ANSI red is PC colour 4
  EXPECT_TRUE(x.default_bg);
  EXPECT_EQ(s->CellAt(5, 16).fg, 15);  // white on black, as the door sends it
  EXPECT_EQ(s->CellAt(5, 16).bg, 0);
  const Cell h = s->CellAt(1, 1);
  EXPECT_TRUE(h.default_fg);
  EXPECT_EQ(h.fg, 7);
  EXPECT_EQ(s->CellAt(2, 1).text, " ");
  EXPECT_EQ(s->CellAt(99, 99).text, " ");  // outside the screen: a blank

  EXPECT_TRUE(s->WaitForCursor({3, 4})) << s->CursorPosition();
  EXPECT_NE(s->Output().find("\x1b[1;33;44mWorld"), std::string::npos);
  ASSERT_TRUE(s->Send("\r"));
  EXPECT_EQ(s->WaitForExit().code, 0);
}

TEST(PtySessionTest, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    int code;
    int signal;
  };
  const Case cases[] = {
      {"exit 0", 0, 0},
      {"exit 200", 200, 0},
      {"exit 13", 13, 0},
      {"kill -TERM $$", -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto s = Shell(c.script);
    ASSERT_TRUE(s);
    const ExitResult r = s->WaitForExit();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, c.code) << r;
    EXPECT_EQ(r.signal, c.signal) << r;
    EXPECT_TRUE(s->Eof());
  }
}

TEST(PtySessionTest, LastOutputBeforeExitIsSeen) {
  auto s = Shell("i=0; while [ $i -lt 200 ]; do echo line $i; i=$((i+1)); done; printf 'the end'; exit 5");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->WaitForExit().code, 5);
  EXPECT_NE(s->ScreenText().find("the end"), std::string::npos) << s->Dump();
  EXPECT_NE(s->Output().find("line 199"), std::string::npos);
}

TEST(PtySessionTest, TimeOutThenKill) {
  auto s = Shell("printf ready; exec sleep 100");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("ready"));
  const ExitResult running = s->WaitForExit(Millis(50));
  EXPECT_TRUE(running.timed_out);
  EXPECT_TRUE(s->Running());
  s->Kill();
  const ExitResult r = s->WaitForExit();
  EXPECT_EQ(r.signal, SIGKILL) << r;
  EXPECT_FALSE(s->Running());
  EXPECT_FALSE(s->WaitForText("never there", Millis(10)));
}

TEST(PtySessionTest, KeysReachTheProgram) {
  auto s = Shell(
      "stty raw -echo; echo ready; dd bs=1 count=8 2>/dev/null | od -An -tx1 | tr -s ' \\n' ' '; echo; echo done");
  ASSERT_TRUE(s);
  // Wait until the terminal is raw, or the first bytes would be cooked.
  ASSERT_TRUE(s->WaitForText("ready"));
  ASSERT_TRUE(s->Send(std::string(key::kUp) + key::Ctrl('z') + key::Alt('d') + std::string(key::kEnter) +
                      std::string(key::kDelByte)));
  ASSERT_TRUE(s->WaitForText("done")) << s->Dump();
  EXPECT_NE(s->ScreenText().find("1b 5b 41 1a 1b 64 0d 7f"), std::string::npos) << s->Dump();
}

TEST(PtySessionTest, EnvironmentAndWorkingDirectory) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  PtyOptions options;
  options.cwd = dir.path();
  options.lang = "C";
  options.env = {"TKW_PROBE=hello", "HOME"};
  auto s = Shell("echo \"[$TERM][$LANG][$LC_ALL][$TKW_PROBE][${HOME-unset}]\"; pwd; stty size", options);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->WaitForExit().code, 0);
  EXPECT_EQ(s->ScreenRow(1), "[xterm][C][][hello][unset]");
  EXPECT_EQ(s->ScreenRow(2), dir.path());
  EXPECT_EQ(s->ScreenRow(3), "25 80");
}

TEST(PtySessionTest, Cp437ConsoleInTheCLocale) {
  PtyOptions options;
  options.lang = "C";
  auto s = Shell("printf '\\311\\315\\273 \\001 caf\\202'; read x", options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForRowText(1, "╔═╗ ☺ café")) << s->Dump();
  EXPECT_EQ(s->Output(), "\xc9\xcd\xbb \x01 caf\x82");  // the bytes as the program wrote them
  s->Send("\r");
  EXPECT_EQ(s->WaitForExit().code, 0);
}

TEST(PtySessionTest, TerminalAnswersQueries) {
  auto s = Shell("stty raw -echo; printf '\\033[7;9H\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("[   7   ;   9   R")) << s->Dump();
  EXPECT_EQ(s->WaitForExit().code, 0);
}

TEST(PtySessionTest, CursorVisibilityAndMouseMode) {
  auto s = Shell("printf '\\033[?25l\\033[?1003h\\033[?1006hx'; read y; printf '\\033[?25h\\033[?1003lz'; read y");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("x"));
  EXPECT_FALSE(s->CursorVisible());
  EXPECT_EQ(s->MouseMode(), 3);
  ASSERT_TRUE(s->Send("\r"));
  ASSERT_TRUE(s->WaitForText("z"));
  EXPECT_TRUE(s->CursorVisible());
  EXPECT_EQ(s->MouseMode(), 0);
  ASSERT_TRUE(s->Send("\r"));
  EXPECT_EQ(s->WaitForExit().code, 0);
}

TEST(PtySessionTest, Resize) {
  auto s = Shell("stty size; read x; stty size");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("25 80"));
  s->Resize(100, 30);
  ASSERT_TRUE(s->Send("\r"));
  ASSERT_TRUE(s->WaitForText("30 100")) << s->Dump();
  EXPECT_EQ(s->WaitForExit().code, 0);
}

TEST(PtySessionTest, AProgramThatCannotStart) {
  PtyOptions options;
  options.argv = {"/nonexistent/tkwdoor"};
  std::string error;
  EXPECT_EQ(PtySession::Start(options, &error), nullptr);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  options.argv = {"/bin/true"};
  options.cwd = "/nonexistent";
  EXPECT_EQ(PtySession::Start(options, &error), nullptr);
  options.argv.clear();
  EXPECT_EQ(PtySession::Start(options, &error), nullptr);
}

// The caller's line on standard input and output, the terminal on standard
// error: how a BBS runs a native door.
// A program on a faked clock sees the date it was given; killed, it leaves
// nothing in /dev/shm that a later program of the same process id would
// trip over.
TEST(FakeClockTest, TheProgramSeesItsDateAndKilledLeavesNothingShared) {
  PtyOptions options;
  AddFakeClock(&options.env, ClockStartingAt("2031-05-06 10:00:00"));
  auto s = Shell("date '+%F'; exec cat", options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("2031-05-06")) << s->Dump();
  const std::string pid = std::to_string(s->pid());
  s->Kill();
  EXPECT_EQ(s->WaitForExit().signal, SIGKILL);
  EXPECT_FALSE(::tkw::testing::PathExists("/dev/shm/faketime_shm_" + pid));
  EXPECT_FALSE(::tkw::testing::PathExists("/dev/shm/sem.faketime_sem_" + pid));
}

TEST(CallerLineTest, SocketOnStandardInputAndOutput) {
  auto line = CallerLine::SocketPair();
  ASSERT_TRUE(line);
  PtyOptions options;
  options.caller = line.get();
  auto s = Shell(
      "test -t 0 || echo 'stdin is no tty' >&2; test -t 2 && echo 'stderr is the tty' >&2; "
      "printf 'Hello caller \\376\\r\\n'; read -r x; printf 'local:%s\\n' \"$x\" >&2; printf 'bye'",
      options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(line->WaitForText("Hello caller ■")) << line->Dump();
  EXPECT_EQ(line->Output(), "Hello caller \xfe\r\n");
  ASSERT_TRUE(line->Send("typed\n"));
  ASSERT_TRUE(s->WaitForText("local:typed")) << s->Dump();
  EXPECT_TRUE(s->WaitForText("stdin is no tty"));
  EXPECT_TRUE(s->WaitForText("stderr is the tty"));
  EXPECT_EQ(s->WaitForExit().code, 0);
  ASSERT_TRUE(line->WaitForEof());
  EXPECT_EQ(line->ScreenRow(2), "bye");
}

TEST(CallerLineTest, HangUpOnPipesEndsTheProgramsInput) {
  auto line = CallerLine::Pipes();
  ASSERT_TRUE(line);
  PtyOptions options;
  options.caller = line.get();
  auto s = Shell("printf 'go'; cat >/dev/null; echo 'carrier lost' >&2; exit 1", options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(line->WaitForText("go"));
  ASSERT_TRUE(line->Send("some keys"));
  line->HangUp();
  EXPECT_FALSE(line->Send("x"));
  EXPECT_EQ(s->WaitForExit().code, 1);
  EXPECT_TRUE(s->WaitForText("carrier lost"));
}

TEST(CallerLineTest, FormFeedClearsTheCallersScreen) {
  auto line = CallerLine::SocketPair();
  ASSERT_TRUE(line);
  PtyOptions options;
  options.caller = line.get();
  auto s = Shell("printf 'old text\\r\\n\\014new\\033[1;33m\\311'", options);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->WaitForExit().code, 0);
  ASSERT_TRUE(line->WaitForEof());
  EXPECT_EQ(line->ScreenRow(1), "new╔") << line->Dump();
  EXPECT_EQ(line->CellAt(1, 4).fg, 14);
}

TEST(CallerLineTest, ExtraDescriptorForTheProgram) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  PtyOptions options;
  options.fds = {{sv[1], 5}};
  auto s = Shell("printf 'door32' >&5; echo on-console", options);
  ASSERT_TRUE(s);
  close(sv[1]);
  EXPECT_EQ(s->WaitForExit().code, 0);
  EXPECT_TRUE(s->WaitForText("on-console"));
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = read(sv[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, "door32");
  close(sv[0]);
}

TEST(KeyHelpersTest, Sequences) {
  EXPECT_EQ(key::F(1), "\x1bOP");
  EXPECT_EQ(key::F(10), "\x1b[21~");
  EXPECT_EQ(key::F(13), "");
  EXPECT_EQ(key::Ctrl('a'), "\x01");
  EXPECT_EQ(key::Ctrl('Z'), "\x1a");
  EXPECT_EQ(key::Alt('i'), "\x1bi");
  EXPECT_EQ(key::MousePress(0, 10, 5), "\x1b[<0;10;5M");
  EXPECT_EQ(key::MouseRelease(2, 1, 2), "\x1b[<2;1;2m");
  EXPECT_EQ(key::MouseMove(3, 4), "\x1b[<35;3;4M");
}

TEST(VirtualScreenTest, FedDirectly) {
  VirtualScreen screen(80, 25, Emulation::kCp437);
  screen.Feed("\x1b[2;3H\x1b[0;1;32;45mA\xc4");
  EXPECT_EQ(screen.Row(2), "  A─");
  EXPECT_EQ(screen.CellAt(2, 3).fg, 10);
  EXPECT_EQ(screen.CellAt(2, 3).bg, 5);
  EXPECT_EQ(screen.Cursor(), (CursorPos{2, 5}));
  EXPECT_EQ(screen.Row(0), "");
  EXPECT_EQ(screen.Row(26), "");
  EXPECT_NE(screen.Dump().find(" 2|  A─"), std::string::npos);
}

// A form feed clears a PC terminal; on an xterm-type one, CP437 glyphs or
// UTF-8, it only moves down a line and the old text stays.
TEST(VirtualScreenTest, FormFeedClearsOnlyAPcTerminal) {
  const struct {
    Emulation emulation;
    bool clears;
  } cases[] = {{Emulation::kCp437, true}, {Emulation::kCp437Xterm, false}, {Emulation::kUtf8, false}};
  for (const auto& c : cases) {
    VirtualScreen screen(80, 25, c.emulation);
    screen.Feed("old\r\n\x0cnew");
    EXPECT_EQ(screen.Row(1), c.clears ? "new" : "old");
  }
  VirtualScreen xterm(80, 25, Emulation::kCp437Xterm);
  xterm.Feed("\xc4");
  EXPECT_EQ(xterm.Row(1), "─");
}

}  // namespace
}  // namespace tkw::ptytest
