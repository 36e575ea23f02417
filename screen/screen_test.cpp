#include "screen/screen.h"

#include <gtest/gtest.h>

#include "tests/support/ui_fixture.h"

namespace tkw::screen {
namespace {

using testing::AttrIs;
using testing::TextAt;

TEST(ScreenTest, StartsBlankLightGreyOnBlack) {
  Screen s;
  EXPECT_EQ(s.At({1, 1}), (Cell{' ', 0x07}));
  EXPECT_EQ(s.At({80, 25}), (Cell{' ', 0x07}));
  EXPECT_FALSE(s.cursor_visible());
}

TEST(ScreenTest, AttrIsForegroundPlusSixteenTimesBackground) {
  EXPECT_EQ(Attr(14, 1), 0x1E);
  EXPECT_EQ(Attr(15, 7), 0x7F);
  EXPECT_EQ(Attr(0, 3), 0x30);
  EXPECT_EQ(AttrFg(0x7E), 14);
  EXPECT_EQ(AttrBg(0x7E), 7);
  EXPECT_TRUE(AttrBlink(Attr(1, 8)));
  EXPECT_EQ(Attr(300, 300), static_cast<uint8_t>((300 + 16 * 300) & 0xFF));
}

TEST(ScreenTest, WriteClipsAtEveryEdge) {
  struct Case {
    int column, row;
    std::string text;
    int check_column;
    std::string want;  // what row `row` holds from check_column
  };
  const Case cases[] = {
      {1, 1, "Hello", 1, "Hello"},
      {78, 5, "ABCDE", 78, "ABC"},   // cut at column 80, nothing wraps
      {0, 5, "ABCDE", 1, "BCDE"},    // column 0: the first byte is off screen
      {-3, 5, "ABCDE", 1, "E"},
      {81, 5, "ABCDE", 80, " "},
  };
  for (const Case& c : cases) {
    Screen s;
    s.WriteAt({c.column, c.row}, {15, 1}, c.text);
    EXPECT_EQ(TextAt(s, c.check_column, c.row, static_cast<int>(c.want.size())), c.want) << c.column;
    EXPECT_EQ(s.At({1, c.row + 1}).ch, ' ');
  }
  Screen s;
  s.WriteAt({1, 0}, {15, 1}, "x");
  s.WriteAt({1, 26}, {15, 1}, "x");
  s.WriteAt({2147483600, 3}, {15, 1}, std::string(100, 'x'));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.RowText(row), std::string(80, ' '));
  EXPECT_EQ(s.RowText(0), "");
}

TEST(ScreenTest, FillClipsAndIgnoresEmptyRectangles) {
  Screen s;
  s.Fill({-5, -5, 2, 2}, '#', 0x1F);
  s.Fill({79, 24, 200, 200}, '#', 0x1F);
  s.Fill({10, 10, 9, 12}, '#', 0x1F);
  EXPECT_EQ(TextAt(s, 1, 1, 3), "## ");
  EXPECT_EQ(TextAt(s, 78, 25, 3), " ##");
  EXPECT_EQ(s.At({10, 10}).ch, ' ');
}

TEST(ScreenTest, BoxStyles) {
  struct Case {
    BoxStyle style;
    uint8_t tl, top, tr, side, bl, bottom, br;
  };
  const Case cases[] = {
      {BoxStyle::kSingle, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9},
      {BoxStyle::kDouble, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},
      {BoxStyle::kDoubleTop, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE},
      {BoxStyle::kDoubleSides, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD},
      {BoxStyle::kSolid, 0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},
      {BoxStyle::kBlank, ' ', ' ', ' ', ' ', ' ', ' ', ' '},
  };
  for (const Case& c : cases) {
    Screen s;
    s.Fill({1, 1, 80, 25}, '.', 0x07);
    s.Box({5, 16, 76, 22}, c.style, {14, 3}, true);
    EXPECT_EQ(s.At({5, 16}).ch, c.tl);
    EXPECT_EQ(s.At({6, 16}).ch, c.top);
    EXPECT_EQ(s.At({76, 16}).ch, c.tr);
    EXPECT_EQ(s.At({5, 19}).ch, c.side);
    EXPECT_EQ(s.At({76, 19}).ch, c.side);
    EXPECT_EQ(s.At({5, 22}).ch, c.bl);
    EXPECT_EQ(s.At({40, 22}).ch, c.bottom);
    EXPECT_EQ(s.At({76, 22}).ch, c.br);
    EXPECT_EQ(s.At({40, 19}), (Cell{' ', Attr(14, 3)}));  // inside cleared
    EXPECT_EQ(s.At({4, 19}).ch, '.');
    EXPECT_EQ(s.At({77, 19}).ch, '.');
    EXPECT_TRUE(AttrIs(s, 5, 16, 72, Attr(14, 3)));
  }
  Screen keep;
  keep.Fill({1, 1, 80, 25}, '.', 0x07);
  keep.Box({10, 10, 20, 12}, BoxStyle::kSingle, {15, 1});
  EXPECT_EQ(keep.At({15, 11}).ch, '.');  // without clearing the inside stays
  keep.Box({75, 24, 90, 30}, BoxStyle::kDouble, {15, 1}, true);  // partly off screen
  EXPECT_EQ(keep.At({75, 24}).ch, 0xC9);
  EXPECT_EQ(keep.At({80, 24}).ch, 0xCD);
}

TEST(ScreenTest, SaveRestoreWholeAndPart) {
  Screen s;
  s.Fill({1, 1, 80, 25}, 'a', 0x17);
  s.SetCursor({10, 5});
  s.SetCursorVisible(true);
  const SavedScreen saved = s.Save();
  s.Fill({1, 1, 80, 25}, 'b', 0x4E);
  s.SetCursor({1, 1});
  s.SetCursorVisible(false);
  s.RestoreRect(saved, {5, 12, 10, 13});
  EXPECT_EQ(s.At({5, 12}), (Cell{'a', 0x17}));
  EXPECT_EQ(s.At({10, 13}), (Cell{'a', 0x17}));
  EXPECT_EQ(s.At({11, 13}), (Cell{'b', 0x4E}));
  EXPECT_EQ(s.At({5, 14}), (Cell{'b', 0x4E}));
  EXPECT_EQ(s.cursor_column(), 1);  // a partial restore leaves the cursor alone
  s.RestoreRows(saved, 24, 30);
  EXPECT_EQ(TextAt(s, 1, 24, 80), std::string(80, 'a'));
  EXPECT_EQ(TextAt(s, 1, 23, 80)[20], 'b');
  s.RestoreRect(saved, {-100, -100, -50, 500});  // nothing inside: nothing happens
  s.Restore(saved);
  EXPECT_EQ(TextAt(s, 1, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(s.cursor_column(), 10);
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(saved.At({0, 0}), Cell{});
}

TEST(ScreenTest, CursorIsClampedAndClearHomesIt) {
  Screen s;
  s.SetCursor({200, -4});
  EXPECT_EQ(s.cursor_column(), 80);
  EXPECT_EQ(s.cursor_row(), 1);
  s.SetCursor({12, 9});
  s.Clear(0x1F);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.At({40, 12}), (Cell{' ', 0x1F}));
}

}  // namespace
}  // namespace tkw::screen
