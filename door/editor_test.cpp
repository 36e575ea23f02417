// The editor's logic driven by key scripts through a recording kit: the grid
// it leaves, the cursor, the changed flag and the bytes the caller receives.

#include "door/editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fake_editor_io.h"
#include "tests/support/kit_rig.h"
#include "tests/support/paste.h"
#include "tests/support/scratch_dir.h"

namespace tkw::door {
namespace {

using testing::DoorEnded;
using testing::FakeEditorIo;
using testing::OutOfKeys;

// The editor's window for configured corners and colours.
EditWindow Window(Place top_left, Place bottom_right, Colours text = kLightCyanOnBlack) {
  return TextWindow{top_left, bottom_right, text}.Typing();
}

// A small window makes the wrap cases readable: typing columns 1-10, the
// right edge column 11, rows 1-3.
EditWindow Small() { return Window({1, 1}, {11, 3}); }

struct Rig {
  explicit Rig(EditWindow w, bool edit_mode = false, std::vector<std::string> rows = {}) {
    grid.Fill(' ');
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < rows[i].size(); ++j) grid.At(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = rows[i][j];
    }
    ed.Window = w;
    changed = edit_mode;
    io.session = &session;
    StartEditing(session, edit_mode);
    io.bytes.clear();
  }
  // Runs the editor's key loop until the script runs dry; the exit code
  // when the door ended, -1 otherwise.
  int Run() {
    try {
      EditorLoop(session);
    } catch (const OutOfKeys&) {
      return -1;
    } catch (const DoorEnded& e) {
      return e.code;
    }
  }
  std::string Row(int r) const { return std::string(grid.Row(r).substr(0, 11)); }

  BulletinGrid grid;
  EditorState ed;
  bool changed = false;
  FakeEditorIo io;
  EditSession session{io, grid, ed, changed, RealFileSystem()};
};

std::string Esc(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// ---------------------------------------------------------------------------
// Typing and the word wrap.

struct TypingCase {
  const char* name;
  std::vector<std::string> rows_before;  // rows 1.. of the grid (edit mode when not empty)
  int right_presses;                     // Right keys before typing
  int start_row;                         // Down keys first (row 1 + this)
  const char* typed;
  std::vector<std::string> rows_after;   // columns 1-11 of rows 1..3
  int cursor_row, cursor_col;
};

class TypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTest, GridAndCursor) {
  const TypingCase& c = GetParam();
  Rig rig(Small(), !c.rows_before.empty(), c.rows_before);
  for (int i = 0; i < c.start_row; ++i) rig.io.Local(term::scan::kDown);
  for (int i = 0; i < c.right_presses; ++i) rig.io.Local(term::scan::kRight);
  rig.io.Type(c.typed);
  EXPECT_EQ(rig.Run(), -1);
  for (std::size_t r = 0; r < c.rows_after.size(); ++r) {
    EXPECT_EQ(rig.Row(static_cast<int>(r) + 1), c.rows_after[r]) << "row " << r + 1;
    EXPECT_EQ(rig.io.ScreenText(static_cast<int>(r) + 1, 1, 11), c.rows_after[r]) << "screen row " << r + 1;
  }
  EXPECT_EQ(rig.ed.CursorRow, c.cursor_row);
  EXPECT_EQ(rig.ed.CursorCol, c.cursor_col);
  EXPECT_TRUE(rig.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Wrap, TypingTest,
    ::testing::Values(
        TypingCase{"NoWrapBeforeLastColumn", {}, 0, 0, "hello wor", {"hello wor  ", "           "}, 1, 10},
        // The last typing column wraps at once; the word moves with the blank
        // from the edge column, and the cursor stands right after the word.
        TypingCase{"LastColumnWrapsWord", {}, 0, 0, "hello worl", {"hello      ", "worl       "}, 2, 5},
        TypingCase{"TypingGoesOnAfterWrap", {}, 0, 0, "hello world", {"hello      ", "world      "}, 2, 6},
        // A space in the last typing column moves only the edge blank.
        TypingCase{"SpaceInLastColumn", {}, 0, 0, "helloworl ", {"helloworl  ", "           "}, 2, 1},
        // No space after the first column: all but the first character moves.
        TypingCase{"NoSpaceKeepsFirst", {}, 0, 0, "abcdefghij", {"a          ", "bcdefghij  "}, 2, 10},
        // The moved word overwrites the start of the next row only.
        TypingCase{"OverwritesNextRowStart", {"           ", "0123456789A"}, 0, 0, "hello worl",
                   {"hello      ", "worl 56789A"}, 2, 5},
        // On the bottom row nothing moves: the row starts over.
        TypingCase{"BottomRowStartsOver", {}, 0, 2, "hello worl", {"           ", "           ", "hello worl "}, 3, 1},
        TypingCase{"BottomRowOverwrites", {}, 0, 2, "hello worlXY", {"           ", "           ", "XYllo worl "}, 3, 3},
        // Right onto the edge column: the character is stored there and moves
        // with the text after the row's last space.
        TypingCase{"TypedIntoEdgeColumn", {"ab cd      "}, 10, 0, "x", {"ab cd      ", "x          "}, 2, 1},
        TypingCase{"EdgeColumnJoinsWord", {"ab cdefghij"}, 10, 0, "x", {"ab         ", "cdefghix   "}, 2, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Editor, TypedCharacterCostsItsByte) {
  Rig rig(Small());
  rig.io.Type("a");
  rig.Run();
  // The first character brings its colours, the next ones only their byte.
  EXPECT_EQ(rig.io.bytes, "\x1b[0;1;36;40ma");
  rig.io.bytes.clear();
  rig.io.Type("bc");
  rig.Run();
  EXPECT_EQ(rig.io.bytes, "bc");
}

TEST(Editor, WrapSendsMovedCharactersAndBlanks) {
  Rig rig(Small());
  rig.io.Type("hello wor");
  rig.Run();
  rig.io.bytes.clear();
  rig.io.Type("l");
  rig.Run();
  // The typed byte, the cursor to the next row, then per moved character
  // the character at its new place and a blank at its old one.
  std::string want = "l" + Esc(2, 1);
  const char* moved = "worl ";
  for (int i = 0; i < 5; ++i) {
    want += Esc(2, 1 + i) + moved[i] + Esc(1, 7 + i) + " ";
  }
  want += Esc(2, 5);
  EXPECT_EQ(rig.io.bytes, want);
}

TEST(Editor, EnterMovesDownAndStaysOnBottomRow) {
  Rig rig(Small());
  rig.io.Type("ab\r\r\r");
  rig.Run();
  EXPECT_EQ(rig.ed.CursorRow, 3);
  EXPECT_EQ(rig.ed.CursorCol, 1);
  EXPECT_EQ(rig.Row(1), "ab         ");
  rig.io.bytes.clear();
  rig.io.Type("\r");
  rig.Run();
  EXPECT_EQ(rig.ed.CursorRow, 3);
  EXPECT_EQ(rig.io.bytes, Esc(3, 1));
}

TEST(Editor, IgnoredKeysAndUnclaimedExtendedKeys) {
  Rig rig(Small());
  rig.io.Type("\x07\x0a\xff");
  rig.io.Local(term::scan::kF1);
  rig.io.Local(term::scan::kIns);  // swallowed by the sysop table
  rig.Run();
  EXPECT_EQ(rig.io.bytes, "");
  EXPECT_EQ(rig.Row(1), "           ");
  EXPECT_FALSE(rig.changed);
  EXPECT_EQ(rig.ed.CursorCol, 1);
}

TEST(Editor, NoControlByteIsEverTyped) {
  // Whatever arrives, from either side, only printable bytes reach the
  // grid: the bulletin is shown to every caller from the display files.
  std::string controls;
  for (int c = 0; c < 32; ++c) {
    // The control keys of the user table are commands, tested elsewhere.
    const bool hot = c == 1 || c == 2 || c == 4 || c == 5 || c == 8 || c == 9 || c == 13 || c == 21 ||
                     c == 25 || c == 26;
    if (!hot) controls += static_cast<char>(c);
  }
  controls += "\x7f\xff";
  for (const bool remote : {false, true}) {
    Rig rig(Small());
    if (remote) {
      rig.io.Remote("a" + controls + "b");
    } else {
      rig.io.Burst("a" + controls + "b");
    }
    rig.Run();
    EXPECT_EQ(rig.Row(1), "ab         ") << (remote ? "caller" : "keyboard");
    EXPECT_EQ(rig.io.bytes, "\x1b[0;1;36;40mab");
  }
}

TEST(Editor, KeysArrivingTogetherAreAllTaken) {
  Rig rig(Small());
  rig.io.Burst("hello worl");  // wraps on its last key
  rig.io.Burst("d\rok");
  EXPECT_EQ(rig.Run(), -1);
  EXPECT_EQ(rig.Row(1), "hello      ");
  EXPECT_EQ(rig.Row(2), "world      ");
  EXPECT_EQ(rig.Row(3), "ok         ");
}

TEST(Editor, AbortQuestionIsAnsweredByTheNextKeyTyped) {
  // A line-mode client sends Ctrl-A, the answer and the text after it in
  // one arrival: the n answers, the text goes on.
  {
    Rig rig(Small());
    rig.io.Burst("a\x01nb");
    EXPECT_EQ(rig.Run(), -1);
    EXPECT_EQ(rig.Row(1), "ab         ");
  }
  {
    Rig rig(Small());
    rig.io.Burst("a\x01yb");
    EXPECT_EQ(rig.Run(), 0) << "any key but N aborts";
  }
}

// ---------------------------------------------------------------------------
// Cursor keys at the window's edges.

struct CursorCase {
  const char* name;
  std::vector<std::uint8_t> scans;  // local extended keys (0 = Ctrl key in ctrl)
  const char* ctrl;                 // control keys typed after them
  int row, col;
};

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, EndsAt) {
  const CursorCase& c = GetParam();
  Rig rig(Window({5, 7}, {30, 12}));
  for (std::uint8_t s : c.scans) rig.io.Local(s);
  rig.io.Type(c.ctrl);
  rig.Run();
  EXPECT_EQ(rig.ed.CursorRow, c.row);
  EXPECT_EQ(rig.ed.CursorCol, c.col);
  EXPECT_FALSE(rig.changed);
}

using namespace term::scan;
INSTANTIATE_TEST_SUITE_P(
    Edges, CursorTest,
    ::testing::Values(CursorCase{"UpAtTop", {kUp}, "", 7, 5}, CursorCase{"LeftAtLeft", {kLeft}, "", 7, 5},
                      CursorCase{"DownStopsAtBottom", {kDown, kDown, kDown, kDown, kDown, kDown, kDown}, "", 12, 5},
                      CursorCase{"RightReachesEdgeColumn", std::vector<std::uint8_t>(30, kRight), "", 7, 30},
                      CursorCase{"End", {kEnd}, "", 7, 29}, CursorCase{"CtrlE", {}, "\x05", 7, 29},
                      CursorCase{"HomeAfterEnd", {kEnd, kHome}, "", 7, 5}, CursorCase{"CtrlB", {kEnd}, "\x02", 7, 5},
                      CursorCase{"PgDn", {kRight, kPgDn}, "", 12, 6}, CursorCase{"CtrlD", {}, "\x04", 12, 5},
                      CursorCase{"PgUp", {kPgDn, kPgUp}, "", 7, 5}, CursorCase{"CtrlU", {kPgDn}, "\x15", 7, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Editor, CursorKeyAtLimitSendsNothing) {
  Rig rig(Small());
  rig.io.Local(kUp);
  rig.io.Local(kLeft);
  rig.Run();
  EXPECT_EQ(rig.io.bytes, "");
  rig.io.Local(kDown);
  rig.Run();
  EXPECT_EQ(rig.io.bytes, Esc(2, 1));
}

// ---------------------------------------------------------------------------
// Backspace, Delete, Ctrl-Y, Tab.

TEST(Editor, BackspaceAtLeftChangesNothingButMarksChanged) {
  Rig rig(Small());
  rig.io.Type("\x08");
  rig.Run();
  EXPECT_EQ(rig.io.bytes, "");
  EXPECT_TRUE(rig.changed);
  // A later Ctrl-A therefore asks.
  rig.io.Type("\x01n");
  EXPECT_EQ(rig.Run(), -1);
  EXPECT_EQ(rig.io.prompts.at(rig.io.prompts.size() - 2).substr(0, 24), " You have made changes. ");
}

TEST(Editor, BackspaceErasesLeftWithoutMoving) {
  Rig rig(Small(), true, {"abcdef"});
  rig.io.Local(kRight);
  rig.io.Local(kRight);
  rig.io.Local(kRight);
  rig.io.Type("\x08");
  rig.Run();
  EXPECT_EQ(rig.Row(1), "ab def     ");
  EXPECT_EQ(rig.ed.CursorCol, 3);
  EXPECT_EQ(rig.io.bytes.substr(rig.io.bytes.size() - 3), "\b \b");
}

TEST(Editor, BackspaceBlankIsInTheTextColours) {
  // A prompt leaves the terminal in white on red; the blank must not be.
  const std::string text_colours = "\x1b[0;1;36;40m";
  struct Case {
    const char* name;
    const char* before;  // typed after one Right key, ahead of the Backspace
    std::string bytes;   // what the Backspace sends
  };
  for (const Case& c : {Case{"RightAfterTheStatusText", "", text_colours + "\b \b"},
                        Case{"AfterTyping", "ab", "\b \b"},
                        Case{"AfterTheAbortQuestion", "a\x01n", text_colours + "\b \b"}}) {
    Rig rig(Small());
    rig.io.Local(kRight);
    rig.io.Type(c.before);
    rig.Run();
    rig.io.bytes.clear();
    rig.io.Type("\x08");
    rig.Run();
    EXPECT_EQ(rig.io.bytes, c.bytes) << c.name;
  }
}

TEST(Editor, BackspaceAtEdgeColumn) {
  Rig rig(Small(), true, {"abcdefghijk"});
  for (int i = 0; i < 10; ++i) rig.io.Local(kRight);
  rig.io.Type("\x08");
  rig.Run();
  EXPECT_EQ(rig.Row(1), "abcdefghi k");
  EXPECT_EQ(rig.ed.CursorCol, 10);
}

TEST(Editor, DeleteAtLeftAndAtEdge) {
  {
    Rig rig(Small(), true, {"abcdefghijk"});
    rig.io.Local(kDel);
    rig.Run();
    EXPECT_EQ(rig.Row(1), "bcdefghijk ");
    EXPECT_EQ(rig.io.bytes, Esc(1, 1) + "\x1b[0;1;36;40m" + "bcdefghijk " + Esc(1, 1));
    EXPECT_EQ(rig.ed.CursorCol, 1);
  }
  {
    Rig rig(Small(), true, {"abcdefghijk"});
    for (int i = 0; i < 10; ++i) rig.io.Local(kRight);
    rig.Run();
    rig.io.bytes.clear();
    rig.io.Local(kDel);
    rig.Run();
    // Only the edge cell empties; the redraw is one blank.
    EXPECT_EQ(rig.Row(1), "abcdefghij ");
    EXPECT_EQ(rig.io.bytes, Esc(1, 11) + "\x1b[0;1;36;40m" + " " + Esc(1, 11));
  }
}

TEST(Editor, DeleteLineAndInsertLine) {
  const std::vector<std::string> rows = {"row one    ", "row two    ", "row three  "};
  {
    Rig rig(Small(), true, rows);
    rig.io.Type("\x19");  // Ctrl-Y on the top row pulls the others up
    rig.Run();
    EXPECT_EQ(rig.Row(1), "row two    ");
    EXPECT_EQ(rig.Row(2), "row three  ");
    EXPECT_EQ(rig.Row(3), "           ");
    EXPECT_EQ(rig.io.ScreenText(1, 1, 11), "row two    ");
    EXPECT_EQ(rig.io.ScreenText(3, 1, 11), "           ");
  }
  {
    Rig rig(Small(), true, rows);
    rig.io.Local(kDown);
    rig.io.Local(kRight);
    rig.io.Type("\x09");  // Tab on row 2 pushes it down and loses the bottom row
    rig.Run();
    EXPECT_EQ(rig.Row(1), "row one    ");
    EXPECT_EQ(rig.Row(2), "           ");
    EXPECT_EQ(rig.Row(3), "row two    ");
    EXPECT_EQ(rig.ed.CursorRow, 2);
    EXPECT_EQ(rig.ed.CursorCol, 1);
    EXPECT_TRUE(rig.changed);
  }
}

TEST(Editor, CtrlYAndTabOnBottomRowOnlyBlankIt) {
  const std::vector<std::string> rows = {"row one    ", "row two    ", "row three  ", "outside"};
  for (const char* key : {"\x19", "\x09"}) {
    Rig rig(Small(), true, rows);
    rig.io.Local(kPgDn);
    rig.io.Local(kRight);
    rig.Run();
    rig.io.bytes.clear();
    rig.io.Type(key);
    rig.Run();
    EXPECT_EQ(rig.Row(1), "row one    ");
    EXPECT_EQ(rig.Row(2), "row two    ");
    EXPECT_EQ(rig.Row(3), "           ");
    EXPECT_EQ(rig.Row(4), "outside    ") << "rows below the window never move";
    EXPECT_EQ(rig.io.bytes, Esc(3, 1) + "\x1b[0;1;36;40m" + std::string(11, ' ') + Esc(3, 1));
  }
}

// ---------------------------------------------------------------------------
// Abort.

TEST(Editor, AbortWithoutChangesEndsAtOnce) {
  Rig rig(Small());
  rig.io.Type("\x01");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.io.prompts.size(), 1u) << "no question was asked";
}

TEST(Editor, AbortQuestionAnswers) {
  struct Answer {
    const char* key;
    int result;  // -1: editing goes on
  };
  for (const Answer& a : {Answer{"n", -1}, Answer{"N", -1}, Answer{"y", 0}, Answer{"Y", 0}, Answer{"\r", 0},
                          Answer{"x", 0}}) {
    Rig rig(Small());
    rig.io.Type("a");
    rig.io.Type("\x01");
    rig.io.Type(a.key);
    EXPECT_EQ(rig.Run(), a.result) << "answer " << a.key;
    if (a.result == -1) {
      EXPECT_EQ(rig.io.prompts.back(), kEditorStatusText);
      EXPECT_EQ(rig.io.bytes.substr(rig.io.bytes.size() - 6), Esc(1, 2));
    }
  }
}

TEST(Editor, EditAlwaysAsksBeforeAbort) {
  Rig rig(Small(), true, {"text"});
  rig.io.Type("\x01\r");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.io.prompts.back().substr(0, 23), " You have made changes.");
}

TEST(Editor, UserKeysAreOffInsideAHandler) {
  Rig rig(Small());
  rig.io.Type("a\x01");
  rig.io.Type("\x19");  // Ctrl-Y as the answer is just an answer: abort
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.Row(1), "a          ");
}

// ---------------------------------------------------------------------------
// Start-up of the editor.

TEST(Editor, NewBulletinBlanksGridWithoutRedraw) {
  BulletinGrid grid;
  grid.Fill('\0');
  EditorState ed;
  ed.Window = Window({1, 7}, {79, 19});
  bool changed = true;
  FakeEditorIo io;
  EditSession s{io, grid, ed, changed, RealFileSystem()};
  StartEditing(s, false);
  EXPECT_EQ(grid.Row(22), std::string(79, ' '));
  EXPECT_FALSE(changed);
  EXPECT_EQ(io.prompts, std::vector<std::string>{kEditorStatusText});
  EXPECT_EQ(io.bytes.substr(0, 12), "\x1b[0;1;36;40m");
  EXPECT_EQ(io.bytes.substr(io.bytes.size() - 6), Esc(7, 1));
  EXPECT_EQ(io.ScreenText(7, 1, 79), std::string(79, ' ')) << "window not drawn";
}

TEST(Editor, EditRedrawsWindowRows) {
  BulletinGrid grid;
  grid.Fill('.');
  EditorState ed;
  ed.Window = Window({3, 2}, {8, 4}, Colours{14, 1});
  bool changed = true;
  FakeEditorIo io;
  EditSession s{io, grid, ed, changed, RealFileSystem()};
  StartEditing(s, true);
  EXPECT_EQ(io.ScreenText(2, 1, 10), "  ......  ");
  EXPECT_EQ(io.ScreenText(4, 1, 10), "  ......  ");
  EXPECT_EQ(io.ScreenText(5, 1, 10), "          ");
  EXPECT_TRUE(changed);
  EXPECT_EQ(ed.CursorRow, 2);
  EXPECT_EQ(ed.CursorCol, 3);
}

// ---------------------------------------------------------------------------
// A window the configuration puts outside the grid is clamped into it (the
// clamping itself is TextWindow's); no key leaves it.

TEST(Editor, EveryKeyStaysInsideAClampedWindow) {
  // The widest and the narrowest windows, every command at their edges;
  // the address sanitizer watches the grid.
  for (EditWindow w : {Window({0, 0}, {255, 255}), Window({255, 255}, {0, 0})}) {
    Rig rig(w);
    for (int i = 0; i < 90; ++i) rig.io.Local(kRight);
    for (int i = 0; i < 30; ++i) rig.io.Local(kDown);
    rig.io.Type(std::string(200, 'x') + "\x08\x19\x09 a b\r\r");
    rig.io.Local(kDel);
    rig.io.Local(kEnd);
    rig.io.Type("yz");
    rig.Run();
    EXPECT_GE(rig.ed.CursorRow, w.Top);
    EXPECT_LE(rig.ed.CursorRow, w.Bottom);
    EXPECT_GE(rig.ed.CursorCol, w.Left);
    EXPECT_LE(rig.ed.CursorCol, w.Right);
  }
}

// ---------------------------------------------------------------------------
// The sysop's include key.

class IncludeTest : public ::testing::Test {
 protected:
  // The include prompt takes names of up to 64 characters: a scratch
  // directory's name is short enough.
  void SetUp() override { dir_ = scratch_.path(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  ::tkw::testing::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(IncludeTest, LongerThanWindowFillsItAndCutsLines) {
  const std::string path = Write("inc.txt", "first line that is long\r\nsecond\n\nfourth\nfifth\n");
  Rig rig(Small(), true, {"xxxxxxxxxxx", "yyyyyyyyyyy", "zzzzzzzzzzz", "below"});
  rig.changed = false;
  rig.io.Local(kDown);
  rig.io.Local(term::scan::kAltI);
  rig.io.Type(path + "\r");
  rig.io.Type("Q");
  rig.Run();
  EXPECT_EQ(rig.Row(1), "Qirst line ") << "typing goes on at the window's top-left corner";
  EXPECT_EQ(rig.Row(2), "secondyyyyy") << "the rest of a row stays";
  EXPECT_EQ(rig.Row(3), "zzzzzzzzzzz") << "an empty line copies nothing";
  EXPECT_EQ(rig.Row(4), "below      ");
  EXPECT_EQ(rig.io.ScreenText(1, 1, 11), "Qirst line ");
  EXPECT_TRUE(rig.changed);
  EXPECT_TRUE(rig.io.sysop_on);
  EXPECT_EQ(rig.io.prompts.at(rig.io.prompts.size() - 2), "File to include: ");
  EXPECT_EQ(rig.io.prompts.back(), kEditorStatusText);
}

TEST_F(IncludeTest, MissingFileSaysSoAndChangesNothing) {
  Rig rig(Small());
  rig.io.Local(kDown);
  rig.io.Local(term::scan::kAltI);
  rig.io.Type("nofilX\x08" "e.txt\r");
  rig.io.Type(" ");  // the key that ends the message
  rig.Run();
  EXPECT_EQ(rig.io.prompts.at(2), "File: nofile.txt does not exist!");
  EXPECT_EQ(rig.io.prompts.back(), kEditorStatusText);
  EXPECT_FALSE(rig.changed);
  EXPECT_EQ(rig.ed.CursorRow, 1);
  EXPECT_EQ(rig.ed.CursorCol, 1);
}

// A name that leads to no ordinary text file is said on the prompt line at
// once: a pipe or a device would hold the node, a huge file its memory, and
// neither may end the caller's bulletin.
TEST_F(IncludeTest, PipesDevicesAndHugeFilesAreRefusedAtOnce) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string huge = Write("huge.txt", "");
  ASSERT_EQ(::truncate(huge.c_str(), 3LL << 30), 0);
  struct Case {
    std::string name;
    const char* says;
  };
  for (const Case& c : {Case{fifo, " does not exist!"}, Case{"/dev/zero", " does not exist!"},
                        Case{huge, " cannot be included!"}}) {
    SCOPED_TRACE(c.name);
    Rig rig(Small());
    rig.io.Local(term::scan::kAltI);
    rig.io.Type(c.name + "\r ");
    rig.Run();
    EXPECT_EQ(rig.io.prompts.at(2), "File: " + c.name + c.says);
    EXPECT_EQ(rig.io.prompts.back(), kEditorStatusText);
    EXPECT_FALSE(rig.changed);
    std::vector<std::string> lines;
    EXPECT_EQ(ReadIncludeLines(RealFileSystem(), c.name, 2, &lines).code(), 5);
  }
}

TEST_F(IncludeTest, NameIgnoresExtendedKeysAndStopsAt64) {
  Rig rig(Small());
  rig.io.Local(term::scan::kAltI);
  rig.io.Local(kLeft);  // arrives as 0, 75 with the sysop table off
  rig.io.Type(std::string(70, 'a') + "\r ");
  rig.Run();
  EXPECT_EQ(rig.io.prompts.at(2), "File: " + std::string(64, 'a') + " does not exist!");
}

// The name's line editor is the header fields' one with the include's
// rules: only Backspace erases (Ctrl-P and DEL go by, as every control byte
// and line drawing do), and a character past 64 goes by without a bell.
TEST_F(IncludeTest, NameErasesWithBackspaceAloneAndNeverRings) {
  Rig rig(Small());
  rig.io.Local(term::scan::kAltI);
  rig.io.Type("ab\x10\x7f\bc\x1b\xc4\x82" + std::string(70, 'x') + "\r ");
  rig.Run();
  EXPECT_EQ(rig.io.prompts.at(2), "File: ac\x82" + std::string(61, 'x') + " does not exist!");
  EXPECT_EQ(rig.io.bytes.find('\a'), std::string::npos);
}

TEST_F(IncludeTest, CallersBytesDoNotReachTheName) {
  const std::string path = Write("inc.txt", "local\n");
  Rig rig(Small());
  rig.io.Local(term::scan::kAltI);
  rig.io.Remote("/etc/passwd\r");
  rig.io.Type(path + "\r");
  rig.Run();
  EXPECT_EQ(rig.Row(1), "local      ");
}

TEST_F(IncludeTest, IgnoredBeforeTheEditorStarts) {
  BulletinGrid grid;
  grid.Fill('\0');
  EditorState ed;
  ed.Window = Small();
  bool changed = false;
  FakeEditorIo io;
  EditSession s{io, grid, ed, changed, RealFileSystem()};
  io.session = &s;
  IncludeFile(s);
  EXPECT_EQ(io.bytes, "");
  EXPECT_FALSE(changed);
}

TEST_F(IncludeTest, ReadIncludeLinesForms) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string l79(79, 'x');
  for (const Case& c : {Case{"a\r\nb\nc", {"a", "b", "c"}}, Case{"a\r\nb\x1a" "c\n", {"a", "b"}},
                        Case{l79 + "\r\n" + "y", {l79, "y"}}, Case{l79 + "zz\r\nq\n", {l79, "q"}},
                        Case{"", {}}, Case{"\n\n", {"", ""}}}) {
    const std::string path = Write("f.txt", c.bytes);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadIncludeLines(RealFileSystem(), path, 10, &lines).ok());
    EXPECT_EQ(lines, c.lines);
  }
  const std::string path = Write("g.txt", "1\n2\n3\n4\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadIncludeLines(RealFileSystem(), path, 2, &lines).ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ReadIncludeLines(RealFileSystem(), dir_ + "/missing", 2, &lines).code(), 2);
  // Lines and CR LF pairs that run across the reader's blocks.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "abc\r\n";
  ASSERT_TRUE(ReadIncludeLines(RealFileSystem(), Write("h.txt", many), 2000, &lines).ok());
  EXPECT_EQ(lines, std::vector<std::string>(1000, "abc"));
}

// ---------------------------------------------------------------------------
// The editor on the real kit, driven over its fake machine.

namespace kit {

using testing::KitRig;
using testing::ScreenOf;

int Edit(KitRig& rig, bool edit_mode = false) {
  rig.state.EditMode = edit_mode;
  return rig.Run([&] { EditText(rig.state); });
}

class EditorOnKit : public ::testing::Test {
 protected:
  EditorOnKit() : rig(true) {
    rig.state.Bulletin = NewBulletinRecord();
    rig.state.Bulletin.UserName = "John Smith";
    rig.state.FileHeader.BulletinCount = 1;
    EXPECT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
  }
  std::size_t DataSize() const { return std::filesystem::file_size(DataFilePath(rig.state)); }
  KitRig rig;
};

TEST_F(EditorOnKit, EachTypedCharacterCostsTheCallerItsByte) {
  rig.Keys("q");
  rig.Keys("j");
  rig.Keys("x");
  rig.Keys("\x1a");  // Ctrl-Z ends the run
  EXPECT_EQ(Edit(rig), 200);
  const std::string& sent = rig.platform.line.sent;
  const std::size_t q = sent.find('q');
  ASSERT_NE(q, std::string::npos);
  EXPECT_EQ(sent.find("qjx"), q) << "no byte between the typed characters";
  EXPECT_EQ(sent.substr(q - 12, 12), "\x1b[0;1;36;40m") << "the text colours come once, before the first";
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7).substr(0, 4), "qjx ");
}

struct Arrival {
  const char* name;
  std::size_t bytes_per_write;  // 0: all in one write
};

class PasteOnKit : public EditorOnKit, public ::testing::WithParamInterface<Arrival> {};

// What typing the paste key by key leaves: the grid and the caller's bytes.
struct Typed {
  BulletinGrid grid;
  std::string sent;
};
Typed TypeOnKit(const std::string& text, std::size_t bytes_per_write) {
  KitRig rig(true);
  rig.state.Bulletin = NewBulletinRecord();
  rig.state.Config.GenerateOnExit = false;
  EXPECT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
  const std::size_t step = bytes_per_write == 0 ? text.size() : bytes_per_write;
  for (std::size_t i = 0; i < text.size(); i += step) rig.Keys(text.substr(i, step));
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  EXPECT_EQ(rig.platform.line.purges, 0);
  return Typed{rig.state.Bulletin.TextGrid, rig.platform.line.sent};
}

TEST_P(PasteOnKit, LandsAsTypingItKeyByKey) {
  const std::string paste = ::tkw::testing::TenLinePaste();
  ASSERT_EQ(paste.size(), 700u);
  static const Typed by_key = TypeOnKit(paste, 1);
  const Typed got = TypeOnKit(paste, GetParam().bytes_per_write);
  for (int r = 1; r <= BulletinGrid::kRows; ++r) EXPECT_EQ(got.grid.Row(r), by_key.grid.Row(r)) << "row " << r;
  EXPECT_EQ(got.sent, by_key.sent) << "the caller sees the same";

  // Each long line wraps once at a blank; the window's 13 rows hold it all.
  std::vector<std::string> rows;
  for (int r = 7; r <= 19; ++r) {
    std::string row(by_key.grid.Row(r));
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool continued = i > 0 && !rows[i].empty() && rows[i][0] == rows[i - 1][0];
    joined += i == 0 ? "" : (continued ? " " : "\r");
    joined += rows[i];
  }
  EXPECT_EQ(joined, paste);
  EXPECT_EQ(rows[1].substr(0, 4), "a25x") << "the word that reached the edge moved down whole";
}

INSTANTIATE_TEST_SUITE_P(Arrivals, PasteOnKit,
                         ::testing::Values(Arrival{"OneWrite", 0}, Arrival{"TwoKeyBursts", 2},
                                           Arrival{"LineSizedWrites", 64}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorOnKit, LineModeClientSendsWholeLines) {
  // A line-mode telnet client sends a line at ENTER, with CR LF or CR NUL.
  rig.Keys("Hello socket\r\n");
  rig.Keys(std::string("second\r\0", 8));
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  const BulletinGrid& g = rig.state.Bulletin.TextGrid;
  EXPECT_EQ(g.Row(7).substr(0, 13), "Hello socket ");
  EXPECT_EQ(g.Row(8).substr(0, 7), "second ");
  EXPECT_EQ(g.Row(9), std::string(79, ' '));
}

TEST_F(EditorOnKit, TypedEscapeNeverReachesTheDisplayFiles) {
  // ESC typed slowly, then a clear-screen sequence's text: what would wipe
  // every later caller's screen is left as harmless characters.
  rig.state.Config.GenerateOnExit = true;
  rig.state.Config.AnsiOutputFile = rig.dir / "OUT.ANS";
  rig.state.Config.AsciiOutputFile = rig.dir / "OUT.ASC";
  rig.state.Config.AnsiInputFile = rig.dir / "IN.ANS";
  ::tkw::testing::WriteBytes(rig.dir / "IN.ANS", "top\r\n");
  for (const char* k : {"\x1b", "[", "2", "J", "G", "o", "n", "e"}) rig.Keys(k);
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  // The bytes of the clear, typed 200 ms apart, are one sequence spread
  // over a slow line: dropped whole; the text after it is plain text.
  const std::string row(rig.state.Bulletin.TextGrid.Row(7));
  EXPECT_EQ(row.rfind("Gone ", 0), 0u) << row;
  EXPECT_EQ(row.find('\x1b'), std::string::npos);
  const std::string ans = ::tkw::testing::ReadBytes(rig.dir / "OUT.ANS");
  const std::size_t text = ans.find("Gone");
  ASSERT_NE(text, std::string::npos) << "the bulletin was generated";
  EXPECT_EQ(ans.find("\x1b[2J", ans.find("top")), std::string::npos) << "no clear after the template";
}

// Ctrl-L draws the whole screen again as it stands: the template, the
// header as entered, the text typed so far, the status line, the cursor.
TEST_F(EditorOnKit, CtrlLDrawsTheWholeScreenAgain) {
  rig.state.Config.AnsiInputFile = rig.dir / "IN.ANS";
  ::tkw::testing::WriteBytes(rig.dir / "IN.ANS", "Template top\r\n");
  rig.state.Bulletin.WhoFrom = "John Smith";
  rig.state.Bulletin.WhoTo = "Everyone";
  rig.state.Bulletin.Subject = "Redrawn";
  rig.Keys("Hi");
  rig.Keys("\x0c");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  const std::string& sent = rig.platform.line.sent;
  const std::size_t redraw = sent.rfind("\x1b[2J\x1b[H");
  ASSERT_NE(redraw, std::string::npos);
  ASSERT_GT(redraw, sent.find("Hi"));
  const testing::MiniScreen screen = testing::ScreenOf(sent.substr(redraw));
  EXPECT_EQ(screen.Text(1, 1, 12), "Template top");
  const Place to = ItemPlace(rig.state.Config, item::kWhoTo);
  EXPECT_EQ(screen.Text(to.row, to.column, 9), "Everyone ");
  const Place subject = ItemPlace(rig.state.Config, item::kSubject);
  EXPECT_NE(screen.Text(subject.row, 1, 80).find("Redrawn"), std::string::npos);
  EXPECT_EQ(screen.Text(7, 1, 3), "Hi ");
  EXPECT_EQ(screen.Text(23, 1, 10), "Enter Text");
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.col(), 3);
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7).substr(0, 3), "Hi ") << "Ctrl-L is no character";
}

TEST_F(EditorOnKit, SavedGridReachesTheDataFile) {
  for (char c : std::string("Hi there")) rig.Keys(std::string(1, c));
  rig.Keys("\r");
  rig.Keys("x");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  BulletinRecord stored;
  ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), DataFilePath(rig.state), 1, &stored).ok());
  EXPECT_EQ(stored.TextGrid.Row(7).substr(0, 9), "Hi there ");
  EXPECT_EQ(stored.TextGrid.Row(8).substr(0, 2), "x ");
  EXPECT_EQ(stored.TextGrid.Row(22), std::string(79, ' '));
}

TEST_F(EditorOnKit, CtrlZBeforeTypingEndsWithZero) {
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 0);
  EXPECT_EQ(DataSize(), layout::kBulletinRecordSize);
}

TEST_F(EditorOnKit, LostCarrierStoresNothing) {
  rig.Keys("a");
  rig.Keys("b");
  rig.HangUp();
  EXPECT_EQ(Edit(rig), 1);
  EXPECT_EQ(DataSize(), layout::kBulletinRecordSize);
}

TEST_F(EditorOnKit, AbortQuestionOverTheLine) {
  rig.Keys("a");
  rig.Keys("\x01");
  rig.Keys("n");
  rig.Keys("b");
  rig.Keys("\x01");
  rig.Keys("\r");
  EXPECT_EQ(Edit(rig), 0);
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7).substr(0, 3), "ab ");
  EXPECT_EQ(DataSize(), layout::kBulletinRecordSize);
}

// The editor's own key table, through the real kit from either side: each
// key arrives as the terminal sends it (cursor keys as escape sequences)
// and does its command; the row shows what it did.
TEST(EditorKeysOnKit, EachSideGetsTheSameCommands) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string row7;
    std::string row8;
  };
  const std::vector<Case> cases = {
      {"Left", {"ab", "\x1b[D", "X"}, "aX  ", "    "},
      {"Down", {"ab", "\x1b[B", "c"}, "ab  ", "  c "},
      {"Up", {"\r", "ab", "\x1b[A", "c"}, "  c ", "ab  "},
      {"Right", {"\x1b[C", "\x1b[C", "c"}, "  c ", "    "},
      {"Ctrl-B is Home", {"abc", "\x02", "X"}, "Xbc ", "    "},
      {"Home", {"abc", "\x1b[H", "X"}, "Xbc ", "    "},
      {"Ctrl-E is End: the wrap takes the word there", {"a", "\x05", "X"}, "a   ", "X   "},
      {"Ctrl-D is PgDn", {"a", "\x04", "X"}, "a   ", "    "},
      {"Ctrl-Y deletes the line", {"a", "\r", "b", "\x1b[A", "\x19"}, "b   ", "    "},
      {"Tab inserts a line", {"a", "\t", "b"}, "b   ", "a   "},
      {"Backspace", {"ab", "\x08", "c"}, "ac  ", "    "},
      {"Del", {"abc", "\x1b[D", "\x1b[D", "\x1b[3~"}, "ac  ", "    "},
      {"Ctrl-A answered no", {"ab", "\x01", "n", "c"}, "abc ", "    "},
      {"Ctrl-A's answer is no command", {"ab", "\x01", "N", "\x19"}, "    ", "    "},
  };
  for (const bool remote : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (remote ? " from the caller" : " on the local keyboard"));
      KitRig rig(remote);
      rig.state.Bulletin = NewBulletinRecord();
      rig.state.FileHeader.BulletinCount = 1;
      ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
      for (const std::string& k : c.keys) rig.Keys(k);
      rig.Keys("\x1a");
      EXPECT_EQ(Edit(rig), 200);
      const BulletinGrid& grid = rig.state.Bulletin.TextGrid;
      EXPECT_EQ(grid.Row(7).substr(0, 4), c.row7);
      EXPECT_EQ(grid.Row(8).substr(0, 4), c.row8);
    }
  }
}

// The editor's rows after the keys, each sent by the caller as one packet.
std::vector<std::string> CallerEdit(const std::vector<std::string>& keys) {
  KitRig rig(true);
  rig.state.Bulletin = NewBulletinRecord();
  rig.state.FileHeader.BulletinCount = 1;
  EXPECT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
  for (const std::string& k : keys) rig.Keys(k);
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  std::vector<std::string> rows;
  for (int r = 7; r <= 10; ++r) rows.emplace_back(rig.state.Bulletin.TextGrid.Row(r).substr(0, 8));
  return rows;
}

// An ANSI-BBS terminal in Doorway mode sends each editing key as NUL and
// the PC scan code: every one does what the same key's escape sequence
// does, and no scan code is typed as its letter (Up's is H).
TEST(EditorKeysOnKit, DoorwayKeysDoWhatTheirSequencesDo) {
  auto doorway = [](char scan) { return std::string{'\0', scan}; };
  const struct {
    const char* key;
    char scan;
    const char* sequence;
  } keys[] = {
      {"Up", 'H', "\x1b[A"},   {"Down", 'P', "\x1b[B"}, {"Left", 'K', "\x1b[D"}, {"Right", 'M', "\x1b[C"},
      {"Home", 'G', "\x1b[H"}, {"End", 'O', "\x1b[K"},  {"PgUp", 'I', "\x1b[V"}, {"PgDn", 'Q', "\x1b[U"},
      {"Del", 'S', "\x1b[3~"}, {"Ins", 'R', "\x1b[@"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    auto script = [](const std::string& key) {
      return std::vector<std::string>{"abc", "\r", "def", "\r", "gh", key, "X", key, key, "Y"};
    };
    const std::vector<std::string> by_sequence = CallerEdit(script(k.sequence));
    EXPECT_EQ(CallerEdit(script(doorway(k.scan))), by_sequence);
    for (const std::string& row : by_sequence) EXPECT_EQ(row.find(k.scan), std::string::npos) << row;
  }
}

// SyncTERM's Backspace is 8 and its Delete DEL; PuTTY's Backspace is DEL
// and its Delete ESC [3~. Each caller erases left and deletes at the
// cursor with the keys so named.
TEST(EditorKeysOnKit, SyncTermsBackspaceAndDeleteBesidePuttys) {
  const struct {
    const char* terminal;
    const char* backspace;
    const char* del;
  } terminals[] = {{"SyncTERM", "\x08", "\x7f"}, {"PuTTY", "\x7f", "\x1b[3~"}};
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.terminal);
    const std::vector<std::string> rows = CallerEdit({"abcde", t.backspace, "\x1b[D", "\x1b[D", t.del, t.del, "x"});
    EXPECT_EQ(rows[0], "abx     ");
  }
}

// In the editor's wait the sysop's Alt-D is the kit's: a minute off,
// nothing typed, and typing goes on where it was.
TEST(EditorKeysOnKit, SysopKeyInTheEditorsWaitIsNoText) {
  KitRig rig;
  rig.state.Bulletin = NewBulletinRecord();
  rig.state.FileHeader.BulletinCount = 1;
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
  rig.Keys("a");
  rig.Keys("\x1b" "d");
  rig.Keys("b");
  rig.Keys("\x1a");
  const int minutes = rig.kit.DoorMinutesLeft;
  EXPECT_EQ(Edit(rig), 200);
  EXPECT_EQ(rig.kit.DoorMinutesLeft, minutes - 1);
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7).substr(0, 3), "ab ");
}

TEST_F(EditorOnKit, BackspaceAfterTheAbortQuestionBlanksInTheTextColours) {
  rig.Keys("a");
  rig.Keys("\x01");
  rig.Keys("n");
  rig.Keys("\x08");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  const std::string& sent = rig.platform.line.sent;
  const std::size_t bs = sent.rfind("\b \b");
  ASSERT_NE(bs, std::string::npos);
  ASSERT_GT(bs, sent.find("(Y/n) => "));
  EXPECT_EQ(sent.substr(bs - 12, 12), "\x1b[0;1;36;40m");
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7).substr(0, 2), "  ");
}

TEST_F(EditorOnKit, WindowOutsideTheGridIsClamped) {
  rig.state.Config.ItemX[8] = 0;
  rig.state.Config.ItemY[8] = 0;
  rig.state.Config.ItemX[9] = 200;
  rig.state.Config.ItemY[9] = 200;
  rig.Keys("z");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  EXPECT_EQ(rig.state.Editor.Window.Top, 1);
  EXPECT_EQ(rig.state.Editor.Window.Bottom, 22);
  EXPECT_EQ(rig.state.Editor.Window.Right, 79);
  EXPECT_EQ(rig.state.Bulletin.TextGrid.At(1, 1), 'z');
}

TEST(EditorKeyTables, KeysAndCommandsInSlotOrder) {
  // The keys a caller and the sysop learn from the documentation, slot by
  // slot: extended keys as 0 and the PC scan code.
  using C = EditorCommand;
  auto ext = [](int scan) { return term::Key::Extended(static_cast<std::uint8_t>(scan)); };
  auto one = [](int c) { return term::Key::Char(static_cast<std::uint8_t>(c)); };
  const std::vector<std::pair<term::Key, C>> user = {
      {one(1), C::kAbort},       {one(26), C::kSave},      {ext(80), C::kDown},      {ext(72), C::kUp},
      {ext(75), C::kLeft},       {ext(77), C::kRight},     {one(8), C::kEraseLeft},  {ext(83), C::kDeleteChar},
      {ext(71), C::kHome},       {one(2), C::kHome},       {ext(79), C::kEnd},       {one(5), C::kEnd},
      {ext(73), C::kPageUp},     {one(21), C::kPageUp},    {ext(81), C::kPageDown},  {one(4), C::kPageDown},
      {one(25), C::kDeleteLine}, {one(9), C::kInsertLine},  {one(12), C::kRedraw}};
  const std::vector<std::pair<term::Key, C>> sysop = {
      {ext(32), C::kMinuteOff}, {ext(38), C::kTwit}, {ext(35), C::kHangUp}, {ext(23), C::kInclude}, {ext(82), C::kInsert}};
  for (const auto& [table, want] : {std::pair{&EditorUserKeys(), &user}, std::pair{&EditorSysopKeys(), &sysop}}) {
    const std::vector<EditorKeyTable::Slot>& slots = table->slots();
    ASSERT_EQ(slots.size(), want->size());
    for (std::size_t i = 0; i < want->size(); ++i) {
      EXPECT_EQ(slots[i].key, (*want)[i].first) << "slot " << i + 1;
      EXPECT_EQ(slots[i].value, (*want)[i].second) << "slot " << i + 1;
    }
  }
}

TEST(EditorKeyTables, StartUpFillsTheKitsSysopTableFromIt) {
  KitRig rig;
  const doorkit::DoorHotKeyTable& kit_table = rig.kit.DoorSysopKeys;
  const std::vector<EditorKeyTable::Slot>& keys = EditorSysopKeys().slots();
  for (std::size_t i = 0; i < kit_table.size(); ++i) {
    EXPECT_EQ(kit_table[i].Key, i < keys.size() ? keys[i].key : term::Key()) << "slot " << i + 1;
    EXPECT_EQ(static_cast<bool>(kit_table[i].Handler), i < keys.size()) << "slot " << i + 1;
  }
}

TEST(EditorKeyTables, EachKeyMapsToItsFirstSlotsCommand) {
  // Both sides' keys map alike; keys of no slot map to nothing.
  using C = EditorCommand;
  namespace scan = term::scan;
  struct Case {
    doorkit::DoorKey key;
    bool bound;
    C command;
  };
  for (const bool local : {false, true}) {
    auto ch = [local](int c) { return doorkit::DoorKey{term::Key::Char(static_cast<std::uint8_t>(c)), local}; };
    auto ext = [local](int c) { return doorkit::DoorKey{term::Key::Extended(static_cast<std::uint8_t>(c)), local}; };
    for (const Case& c : {Case{ch(1), true, C::kAbort}, Case{ch(26), true, C::kSave},
                          Case{ext(scan::kDown), true, C::kDown}, Case{ch(2), true, C::kHome},
                          Case{ch(12), true, C::kRedraw}, Case{ch(9), true, C::kInsertLine},
                          Case{ch('P'), false, C::kAbort}, Case{ext(1), false, C::kAbort},
                          Case{ext(scan::kAltI), false, C::kAbort}, Case{ch(0), false, C::kAbort}}) {
      C got = C::kAbort;
      EXPECT_EQ(EditorCommandOf(c.key, &got), c.bound) << int{c.key.Key.code()} << " ext " << c.key.Key.extended();
      if (c.bound) {
        EXPECT_EQ(got, c.command) << int{c.key.Key.code()};
      }
    }
  }
}

TEST(EditorKeyTables, KeysReadInsideACommandAreAnswers) {
  // The include key is the sysop's and also works before the editor has
  // started. While it reads the name, Ctrl-Y is no command.
  {
    KitRig rig;
    rig.state.Editor.Active = true;
    rig.state.Editor.Window = EditWindowOf(rig.state.Config);
    rig.state.Bulletin.TextGrid.Fill(' ');
    rig.state.Bulletin.TextGrid.At(7, 1) = 'k';
    rig.Keys("\x19");  // Ctrl-Y
    rig.Keys("\r");    // an empty include name
    rig.Keys(" ");      // the key that ends the message
    EXPECT_EQ(rig.Run([&] { RunEditorCommand(rig.state, EditorCommand::kInclude); }), 0);
    EXPECT_EQ(rig.state.Bulletin.TextGrid.At(7, 1), 'k') << "no line was deleted";
    EXPECT_FALSE(rig.state.BulletinChanged);
    EXPECT_TRUE(rig.kit.DoorSysopKeysOn);
  }
}

class LocalEditorOnKit : public ::testing::Test {
 protected:
  LocalEditorOnKit() {
    rig.state.IsSysop = true;
    rig.state.Bulletin = NewBulletinRecord();
    rig.state.FileHeader.BulletinCount = 1;
    EXPECT_TRUE(CreateBulletinFile(RealFileSystem(), DataFilePath(rig.state), nullptr).ok());
  }
  KitRig rig;
};

TEST_F(LocalEditorOnKit, AltIIncludesAFile) {
  const std::string path = rig.dir / "inc.txt";
  ::tkw::testing::WriteBytes(path, "Included line one\r\nline two\r\n");
  rig.Keys("\x1b" "i");
  rig.Keys(path + "\r");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  BulletinRecord stored;
  ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), DataFilePath(rig.state), 1, &stored).ok());
  EXPECT_EQ(stored.TextGrid.Row(7).substr(0, 18), "Included line one ");
  EXPECT_EQ(stored.TextGrid.Row(8).substr(0, 9), "line two ");
  const auto screen = ScreenOf(rig.platform.console.shown);
  EXPECT_EQ(screen.Text(7, 1, 17), "Included line one");
}

TEST_F(LocalEditorOnKit, UnclaimedExtendedKeysAreNotTyped) {
  rig.Keys("\x1bOP");   // F1
  rig.Keys("\x1b[2~");  // Insert, swallowed by the sysop table
  rig.Keys("\x1b[B");   // Down
  rig.Keys("k");
  rig.Keys("\x1a");
  EXPECT_EQ(Edit(rig), 200);
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(7), std::string(79, ' '));
  EXPECT_EQ(rig.state.Bulletin.TextGrid.Row(8).substr(0, 2), "k ");
}

TEST_F(LocalEditorOnKit, AltHEndsWithZero) {
  rig.Keys("a");
  rig.Keys("\x1b" "h");
  EXPECT_EQ(Edit(rig), 0);
  EXPECT_EQ(std::filesystem::file_size(DataFilePath(rig.state)), layout::kBulletinRecordSize);
}

}  // namespace kit

}  // namespace
}  // namespace tkw::door
