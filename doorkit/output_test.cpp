// The exact bytes of the kit's output operations, on both sides.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/kit_test.h"

namespace tkw::doorkit {
namespace {

using tkw::testing::ScratchDir;
using tkw::testing::WriteBytes;

struct ColorCase {
  int bg, fg;
  bool blink;
  const char* bytes;
};

TEST(DoorColorSequence, MapsPcColoursToAnsi) {
  const ColorCase cases[] = {
      {0, 15, false, "\x1b[0;1;37;40m"},  // white on black
      {0, 3, false, "\x1b[0;0;36;40m"},   // cyan on black
      {4, 15, false, "\x1b[0;1;37;41m"},  // bright white on red
      {1, 14, false, "\x1b[0;1;33;44m"},  // yellow on blue
      {7, 0, false, "\x1b[0;0;30;47m"},   // black on light grey
      {2, 12, true, "\x1b[1;5;31;42m"},   // blinking light red on green
      {5, 6, true, "\x1b[0;5;33;45m"},    // blinking brown on magenta
      {6, 9, false, "\x1b[0;1;34;43m"},   // light blue on brown
      {3, 13, false, "\x1b[0;1;35;46m"},  // light magenta on cyan
      // Out-of-range numbers from a damaged configuration stay in range.
      {9, 21, false, "\x1b[0;0;35;44m"},
      {-1, -1, false, "\x1b[0;0;37;47m"},
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(DoorColorSequence({c.fg, c.bg, c.blink}), c.bytes) << c.bg << "/" << c.fg;
  }
}

class Output : public KitTest {
 protected:
  Output() { Remote(); }
};

TEST_F(Output, SetColorGoesToBothSidesForAnsiCallersOnly) {
  kit.DoorSetColor({15, 0});
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;1;37;40m");
  EXPECT_EQ(Console(), "\x1b[0;1;37;40m");
  ClearOutput();
  kit.DoorAnsi = 0;
  kit.DoorSetColor({15, 0});
  kit.DoorGotoXY({4, 3});
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "");
  EXPECT_EQ(Console(), "");
}

TEST_F(Output, WriteSendsColoursOnlyWhenTheyChange) {
  kit.DoorWrite({14, 0}, "Hello");
  kit.DoorWrite({14, 0}, "x");
  kit.DoorWriteLn({14, 0}, "y");
  kit.DoorWrite({14, 1}, "z");
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;1;33;40mHelloxy\r\n\x1b[0;1;33;44mz");
  EXPECT_EQ(Console(), Caller());
}

TEST_F(Output, AKeyEchoedWithUnchangedColoursCostsOneByte) {
  kit.DoorWrite({7, 0}, "a");
  ClearOutput();
  kit.DoorWrite({7, 0}, "b");
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "b");
}

TEST_F(Output, WriteResendsColoursThatASetColorReplaced) {
  kit.DoorWrite({3, 0}, "a");
  kit.DoorSetColor({15, 4});
  kit.DoorWrite({3, 0}, "b");  // the terminal shows white on red now
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;0;36;40ma\x1b[0;1;37;41m\x1b[0;0;36;40mb");
}

TEST_F(Output, WriteAfterSetColorToDifferentColoursSendsThemAsUsual) {
  kit.DoorWrite({3, 0}, "a");
  kit.DoorSetColor({15, 4});
  kit.DoorWrite({15, 4}, "b");  // new colours for DoorWrite: sent again
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;0;36;40ma\x1b[0;1;37;41m\x1b[0;1;37;41mb");
}

TEST_F(Output, LocalModeSendsNothingToTheCaller) {
  kit.DoorLocalMode = true;
  kit.DoorWriteLn({7, 0}, "text");
  kit.DoorSendChar('x');
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "");
  EXPECT_EQ(Console(), "\x1b[0;0;37;40mtext\r\n");
}

TEST_F(Output, ClearScreenWithAndWithoutTheStatusBar) {
  kit.DoorClearScreen();
  kit.DoorFlush();
  // Cleared and homed on ANSI-BBS and xterm-type terminals alike.
  EXPECT_EQ(Caller(), "\x1b[2J\x1b[H");
  EXPECT_EQ(Console(), "\x1b[2J\x1b[H");
  ClearOutput();
  kit.DoorAnsi = 0;
  kit.DoorClearScreen();
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x0c");
  ClearOutput();
  kit.DoorAnsi = 1;
  kit.DoorStatusLineOn = true;
  kit.DoorClearScreen();
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[2J\x1b[H");
  // Rows 1-23 blanked one by one; rows 24 and 25 are not touched.
  EXPECT_NE(Console().find("\x1b[1;1H\x1b[2K"), std::string::npos);
  EXPECT_NE(Console().find("\x1b[23;1H\x1b[2K"), std::string::npos);
  EXPECT_EQ(Console().find("\x1b[24;1H"), std::string::npos);
  EXPECT_EQ(Console().find("\x1b[2J"), std::string::npos);
}

// A UTF-8 caller gets every PC character as its Unicode form, split
// escape sequences and terminal controls as they are; the console keeps
// its CP437 copy.
TEST_F(Output, Utf8CallerGetsUnicodeAndTheConsoleCp437) {
  kit.DoorCallerUtf8 = true;
  kit.DoorWrite({7, 0}, "\xC9\xCD\xBB \x82");
  kit.DoorSendChar(0x1b);
  kit.DoorFlush();
  kit.DoorSendChar('[');  // a sequence split between two flushes
  kit.DoorSendChar('1');
  kit.DoorSendChar('m');
  kit.DoorSendChar(0x0c);  // the clear of a caller without ANSI stays a command
  kit.DoorSendChar(0xDB);
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;0;37;40m\u2554\u2550\u2557 \u00e9\x1b[1m\x0c\u2588");
  EXPECT_EQ(Console(), "\x1b[0;0;37;40m\xC9\xCD\xBB \x82");
}

// The UTF-8 check: what the terminal answers decides; no answer within
// 500 ms is CP437; the screen is left as it was and typing survives.
TEST_F(Output, Utf8CheckGoesByTheCursorsColumn) {
  const struct {
    const char* what;
    std::string answer;
    bool utf8;
    std::string typed_after;
  } cases[] = {
      {"UTF-8 terminal", "\x1b[12;2R", true, ""},
      {"PC terminal", "\x1b[12;4R", false, ""},
      {"no answer", "", false, ""},
      {"keys typed around the answer stay", "ab\x1b[3;2Rc", true, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOutput();
    kit.DoorCallerUtf8 = !c.utf8;
    platform.line.cursor_report = c.answer;
    const int64_t start = platform.clock.now_ms();
    EXPECT_EQ(kit.DoorProbeUtf8(), c.utf8);
    EXPECT_EQ(kit.DoorCallerUtf8, c.utf8);
    EXPECT_LE(platform.clock.now_ms() - start, 500);
    if (!c.answer.empty()) {
      EXPECT_EQ(platform.clock.now_ms(), start) << "an answer ends the wait at once";
    }
    kit.DoorFlush();
    // U+00E9: its two bytes are printable in CP437 and in Latin-1 alike.
    EXPECT_EQ(Caller(), "\r\xC3\xA9\x1b[6n\r\x1b[K");
    EXPECT_EQ(Console(), "");
    for (char typed : c.typed_after) EXPECT_EQ(kit.DoorGetKey().Key.code(), static_cast<uint8_t>(typed));
  }
}

// An answer after the wait is over decides from then on, and is no key.
TEST_F(Output, LateAnswerToTheUtf8CheckIsNoKeyAndStillCounts) {
  EXPECT_FALSE(kit.DoorProbeUtf8());
  platform.line.SendAt(platform.clock.now_ms() + 100, "\x1b[1;2R");
  platform.line.SendAt(platform.clock.now_ms() + 200, "x");
  EXPECT_TRUE(kit.DoorGetKey().Is('x'));
  EXPECT_TRUE(kit.DoorCallerUtf8);
  // Only the first report is the answer; later ones are no keys as ever.
  platform.line.Send("\x1b[7;4Ry");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'y');
  EXPECT_TRUE(kit.DoorCallerUtf8);
}

// Keys the caller sent before the first key wait (the Enter that chose the
// door, keys typed during the check) answer nothing; the check's late
// answer among them still counts, and what comes after the wait began is
// read as ever.
TEST_F(Output, FirstKeyWaitDropsWhatCameBeforeItButTheChecksAnswer) {
  kit.DoorDropEarlyKeys = true;
  platform.line.Send("P\r");
  EXPECT_FALSE(kit.DoorProbeUtf8());
  platform.line.Send("n\x1b[1;2R\r\x1b[");
  platform.line.SendAt(platform.clock.now_ms() + 100, "A");
  platform.line.SendAt(platform.clock.now_ms() + 400, "x");
  const DoorKey key = kit.DoorGetKey();
  EXPECT_TRUE(key.Key.extended() && key.Key.code() == term::scan::kUp) << int(key.Key.code());
  EXPECT_TRUE(kit.DoorGetKey().Is('x'));
  EXPECT_TRUE(kit.DoorCallerUtf8);
  // Only the first wait drops anything.
  platform.line.Send("yz");
  EXPECT_TRUE(kit.DoorGetKey().Is('y'));
}

// Long after the check, a report of that form is a key's (xterm's
// Shift-F3 is ESC [1;2R), not the answer: it reads as that key and the
// character set stays.
TEST_F(Output, ReportLongAfterTheUtf8CheckIsNoAnswer) {
  EXPECT_FALSE(kit.DoorProbeUtf8());
  platform.line.SendAt(platform.clock.now_ms() + 11000, "\x1b[1;2Rz");
  const DoorKey key = kit.DoorGetKey();
  EXPECT_EQ(key.Key.code(), term::scan::kShiftF1 + 2);
  EXPECT_TRUE(key.Key.extended());
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'z');
  EXPECT_FALSE(kit.DoorCallerUtf8);
}

TEST_F(Output, Utf8CheckNeedsAnAnsiCallerOnALine) {
  for (bool local : {true, false}) {
    ClearOutput();
    kit.DoorLocalMode = local;
    kit.DoorAnsi = local ? 1 : 0;
    platform.line.cursor_report = "\x1b[1;2R";
    EXPECT_FALSE(kit.DoorProbeUtf8());
    kit.DoorFlush();
    EXPECT_EQ(Caller(), "");
  }
}

// The sysop's bar shows what is true at the console: a caller's location,
// security and connection when one is on the line; in local mode the name
// and the time alone (a COM0 drop file's real level stays).
TEST_F(Output, StatusBarShowsWhatIsTrueForTheRun) {
  const struct {
    const char* label;
    bool remote;
    int16_t security;
    const char* top;
    const char* connection;  // the bottom row's second field, empty: none
  } cases[] = {
      {"local mode", false, -1, " Charles Babbage", ""},
      {"local drop file", false, 50, " Charles Babbage", ""},
      {"remote", true, 50, " Charles Babbage of London", "38400 BAUD,N,8,1"},
  };
  for (const auto& c : cases) {
    kit.DoorLocalMode = !c.remote;
    kit.DoorStatusLineOn = true;
    kit.DoorUserName = "Charles Babbage";
    kit.DoorLocation = "London";
    kit.DoorBaudText = "38400 BAUD,N,8,1";
    kit.DoorSecurity = c.security;
    kit.DoorMinutesLeft = 45;
    kit.DoorProgramTitle = "Tackwright v1.50";
    ClearOutput();
    kit.DoorMinuteTick();
    kit.DoorFlush();
    const std::string& shown = Console();
    const std::string top_start = "\x1b[24;1H\x1b[0;30;47m";
    const std::string bottom_start = "\x1b[25;1H";
    const size_t row24 = shown.find(top_start);
    const size_t row25 = shown.find(bottom_start);
    ASSERT_NE(row24, std::string::npos) << c.label;
    ASSERT_NE(row25, std::string::npos) << c.label;
    const std::string top = shown.substr(row24 + top_start.size(), row25 - row24 - top_start.size());
    const std::string bottom = shown.substr(row25 + bottom_start.size(), 46);
    ASSERT_EQ(top.size(), 80u) << c.label;
    EXPECT_EQ(top.substr(0, 62).find_last_not_of(' ') + 1, std::strlen(c.top)) << c.label << ": " << top;
    EXPECT_EQ(top.rfind(c.top, 0), 0u) << c.label << ": " << top;
    const std::string security = c.security >= 0 ? "Security: " + std::to_string(c.security) : "";
    EXPECT_EQ(top.substr(62), security + std::string(18 - security.size(), ' ')) << c.label;
    EXPECT_EQ(bottom.substr(0, 22), " Time left: 44 min    ") << c.label;
    const std::string connection = c.connection;
    EXPECT_EQ(bottom.substr(22, 24), connection + std::string(24 - connection.size(), ' ')) << c.label;
    EXPECT_EQ(shown.find("-1"), std::string::npos) << c.label;
  }
}

TEST_F(Output, GotoXYLimits) {
  const struct {
    int row, col;
    const char* bytes;
  } cases[] = {{1, 1, "\x1b[1;1H"}, {25, 80, "\x1b[25;80H"}, {23, 0, "\x1b[23;0H"}, {26, 1, ""}, {1, 81, ""}};
  for (const auto& c : cases) {
    ClearOutput();
    kit.DoorGotoXY({c.col, c.row});
    kit.DoorFlush();
    EXPECT_EQ(Caller(), c.bytes) << c.row << "," << c.col;
    EXPECT_EQ(Console(), c.bytes);
  }
}

// The start of the next row goes out as CR LF only where that lands where
// the move would: the kit's own output since its last move says where the
// cursor is, and no line feed scrolls.
TEST_F(Output, NextRowStartIsCrLfOnlyWhereItDoesWhatTheMoveDoes) {
  const struct {
    const char* label;
    int caller_rows;             // the caller's window; 0: not known
    std::function<void(DoorKit&)> before;  // after a move to column 5 of row 7
    Place to;
    const char* bytes;
  } cases[] = {
      {"after the move", 0, [](DoorKit&) {}, {1, 8}, "\r\n"},
      {"after plain text and colours", 0,
       [](DoorKit& k) {
         k.DoorWrite({14, 0}, "typed");
         k.DoorSetColor({7, 0});
       },
       {1, 8}, "\r\n"},
      {"another column", 0, [](DoorKit&) {}, {2, 8}, "\x1b[8;2H"},
      {"two rows down", 0, [](DoorKit&) {}, {1, 9}, "\x1b[9;1H"},
      {"the same row", 0, [](DoorKit&) {}, {1, 7}, "\x1b[7;1H"},
      {"a CP437 letter may take no column", 0, [](DoorKit& k) { k.DoorWrite({7, 0}, "\x82"); }, {1, 8},
       "\x1b[8;1H"},
      {"text past the last column wraps", 0, [](DoorKit& k) { k.DoorWrite({7, 0}, std::string(76, 'x')); },
       {1, 8}, "\x1b[8;1H"},
      {"a line end", 0, [](DoorKit& k) { k.DoorNewLine(); }, {1, 8}, "\x1b[8;1H"},
      {"a raw byte", 0, [](DoorKit& k) { k.DoorSendChar('x'); }, {1, 8}, "\x1b[8;1H"},
      {"the console alone", 0, [](DoorKit& k) { k.DoorWriteLocal("x"); }, {1, 8}, "\x1b[8;1H"},
      {"a window of 8 rows", 8, [](DoorKit&) {}, {1, 8}, "\r\n"},
      {"a window of 7 rows", 7, [](DoorKit&) {}, {1, 8}, "\x1b[8;1H"},
  };
  for (const auto& c : cases) {
    platform.line.window_columns = c.caller_rows > 0 ? 80 : 0;
    platform.line.window_rows = c.caller_rows;
    platform.line.Send("k");
    ASSERT_EQ(kit.DoorGetKey().Key.code(), 'k');  // the kit looks at the window in its wait
    kit.DoorGotoXY({5, 7});
    c.before(kit);
    ClearOutput();
    kit.DoorGotoXY(c.to);
    kit.DoorFlush();
    EXPECT_EQ(Caller(), c.bytes) << c.label;
    EXPECT_EQ(Console(), c.bytes) << c.label;
  }
  // Below the console's scrolling rows a line feed would scroll them.
  platform.line.window_columns = 0;
  platform.line.Send("k");
  ASSERT_EQ(kit.DoorGetKey().Key.code(), 'k');
  for (int row : {22, 23}) {
    kit.DoorGotoXY({1, row});
    ClearOutput();
    kit.DoorGotoXY({1, row + 1});
    kit.DoorFlush();
    EXPECT_EQ(Caller(), row == 22 ? "\r\n" : "\x1b[24;1H") << row;
  }
}

TEST_F(Output, RawBytesSendCharAndBackspace) {
  kit.DoorSendChar(0x1b);
  kit.DoorSendChar('[');
  kit.DoorSendChar('K');
  kit.DoorLocalClearEol();
  kit.DoorBackspace(' ');
  kit.DoorNewLine();
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[K\b \b\r\n");
  EXPECT_EQ(Console(), "\x1b[K\b \b\r\n");
}

TEST_F(Output, OutputIsBufferedUntilAKeyWait) {
  kit.DoorWrite({7, 0}, "prompt");
  EXPECT_EQ(platform.line.writes, 0);
  platform.line.Send("k");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'k');
  EXPECT_EQ(platform.line.writes, 1);
  EXPECT_EQ(Caller(), "\x1b[0;0;37;40mprompt");
}

TEST_F(Output, ConsoleLineGoesToStandardErrorWithoutAConsole) {
  kit.DoorWriteConsoleLine("\xfe Carrier Lost");
  kit.DoorFlush();
  EXPECT_EQ(Console(), "\xfe Carrier Lost\r\n");
  DoorKitTestPeer::Connect(kit, &platform.line, nullptr);
  kit.DoorWriteConsoleLine("\xfe Time Limit Exceeded");
  EXPECT_EQ(platform.stderr_text, "\xfe Time Limit Exceeded\n");
  EXPECT_EQ(Caller(), "");
}

// ---- Files ----

class Files : public Output {
 protected:
  ScratchDir dir;
};

TEST_F(Files, ShowAnsiFileSendsItsLinesAsTheyAreUpToCtrlZ) {
  WriteBytes(dir / "EXHEADER.ANS", "\x1b[1;1H\x1b[0;1;31mTop\nMiddle\r\nEnd\x1a" "garbage");
  kit.DoorWrite({7, 0}, "a");
  ClearOutput();
  kit.DoorShowAnsiFile(dir / "exheader.ans");
  kit.DoorWrite({7, 0}, "b");  // the file changed the colours: sent again
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[1;1H\x1b[0;1;31mTop\r\nMiddle\r\nEnd\x1b[0;0;37;40mb");
  EXPECT_EQ(Console(), Caller());
}

TEST_F(Files, ShowAnsiFileThatCannotBeOpenedSaysSoInYellow) {
  kit.DoorShowAnsiFile(dir / "NONE.ANS");
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;1;33;40mError :2 File Not Found...\r\n");
}

TEST_F(Files, ShowFileWaitsForEnterAtTheDisplayCode) {
  WriteBytes(dir / "INUSE.TKW", "Line one\r\n \r\nHit RETURN to continue :\x01\r\n");
  platform.line.SendAt(At(1000), "x \r");
  kit.DoorShowFile(dir / "INUSE.TKW", {15, 0}, 14);
  // The ENTER was the third key: everything sent came out before it.
  EXPECT_GE(platform.clock.now_ms(), At(1000));
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;1;37;40mLine one\r\n \r\nHit RETURN to continue :\r\n");
}

TEST_F(Files, ShowFilePagesAfterAScreenfulAndStopsOnN) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Row " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "LONG.TXT", text);
  platform.line.Send("n");
  kit.DoorShowFile(dir / "LONG.TXT", {15, 0}, 14);
  kit.DoorFlush();
  EXPECT_NE(Caller().find("Row 22\r\n\x1b[0;1;33;40mMore (Y/n)? "), std::string::npos) << Caller();
  EXPECT_EQ(Caller().find("Row 23"), std::string::npos);
}

TEST_F(Files, ShowFileGoesOnAfterAnyOtherKey) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Row " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "LONG.TXT", text);
  platform.line.Send(" ");
  kit.DoorShowFile(dir / "LONG.TXT", {15, 0}, 14);
  kit.DoorFlush();
  EXPECT_NE(Caller().find(std::string(12, '\b') + std::string(12, ' ') + std::string(12, '\b') + "\x1b[0;1;37;40mRow 23"),
            std::string::npos);
  EXPECT_NE(Caller().find("Row 30\r\n"), std::string::npos);
}

TEST_F(Files, ShowFileOfAMissingFileShowsNothing) {
  kit.DoorShowFile(dir / "NONE.TXT");
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "");
}

}  // namespace
}  // namespace tkw::doorkit
