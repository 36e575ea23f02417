// The console on a terminal (escape sequences) and redirected (plain lines),
// in CP437 and in UTF-8.
#include "maint/console.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace tkw::maint {
namespace {

// The same calls the run makes.
std::string Drive(bool terminal, bool utf8) {
  StringSink sink;
  StreamConsole c(sink, terminal, utf8);
  c.ClearScreen();
  c.WriteAt({1, 1}, {15, 4}, "Banner");
  c.WriteAt({1, 3}, {14, 0}, " \xFE\xFE Title \xFE\xFE ");
  c.GotoXY({1, 5});
  c.Write("\xFE Searching...");
  c.WriteLn("2 found.");
  c.Write("\xFE Removing...");
  c.Restore();
  return sink.data();
}

TEST(MaintConsole, PlainLinesInCp437) {
  EXPECT_EQ(Drive(false, false),
            "Banner\n\n \xFE\xFE Title \xFE\xFE \n\n\xFE Searching...2 found.\n\xFE Removing...\n");
}

TEST(MaintConsole, PlainLinesInUtf8) {
  EXPECT_EQ(Drive(false, true),
            "Banner\n\n \u25A0\u25A0 Title \u25A0\u25A0 \n\n\u25A0 Searching...2 found.\n\u25A0 Removing...\n");
}

TEST(MaintConsole, TerminalIsClearedPlacedAndColoured) {
  EXPECT_EQ(Drive(true, true),
            "\x1b[0m\x1b[2J\x1b[H"
            "\x1b[1;1H\x1b[1;37;41mBanner\x1b[0m"
            "\x1b[3;1H\x1b[1;33;40m \u25A0\u25A0 Title \u25A0\u25A0 \x1b[0m"
            "\x1b[5;1H\u25A0 Searching...2 found.\r\n\u25A0 Removing...\x1b[0m\r\n");
}

TEST(MaintConsole, TerminalInCp437KeepsBytes) {
  const std::string out = Drive(true, false);
  EXPECT_NE(out.find("\x1b[3;1H\x1b[1;33;40m \xFE\xFE Title"), std::string::npos);
}

TEST(MaintConsole, PlainOutputHasNoEscapeEvenFromText) {
  StringSink sink;
  StreamConsole c(sink, false, false);
  c.WriteLn("a\x1b[2Jb");
  c.Restore();
  EXPECT_EQ(sink.data(), "a [2Jb\n");
}

TEST(MaintConsole, TerminalShowsAStrayEscapeAsItsGlyph) {
  StringSink sink;
  StreamConsole c(sink, true, true);
  c.Write("a\x1b[2Jb");
  c.Flush();
  EXPECT_EQ(sink.data(), "a\u2190[2Jb");
}

TEST(MaintConsole, PositionsOffTheScreenAreClamped) {
  StringSink sink;
  StreamConsole c(sink, true, false);
  c.GotoXY({-4, 300});
  c.Flush();
  EXPECT_EQ(sink.data(), "\x1b[25;1H");
}

TEST(MaintConsole, RestoreEndsAnOpenLineOnlyOnce) {
  StringSink sink;
  StreamConsole c(sink, false, false);
  c.Write("x");
  c.Restore();
  c.Restore();
  EXPECT_EQ(sink.data(), "x\n");
}

// The log line in the local time of the machine; UTC here.
TEST(MaintConsole, RunLogLineGivesDateTimeAndConfiguration) {
  const char* old_tz = ::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  const std::time_t when = 1798170022;  // 2026-12-25 03:40:22 UTC
  EXPECT_EQ(RunLogLine("CONFIG.TKW", when), "tkwmaint run of 2026-12-25 03:40:22 +0000 with CONFIG.TKW\n");
  EXPECT_EQ(RunLogLine("", when), "tkwmaint run of 2026-12-25 03:40:22 +0000, no configuration named\n");
  EXPECT_EQ(RunLogLine("A\x1b[2J\n.TKW", when), "tkwmaint run of 2026-12-25 03:40:22 +0000 with A?[2J?.TKW\n");
  if (old_tz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace tkw::maint
