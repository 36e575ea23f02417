#include "common/places.h"

#include <gtest/gtest.h>

#include "common/config.h"

namespace tkw {
namespace {

TextWindow Window(int x1, int y1, int x2, int y2, int fg = 11, int bg = 0) {
  return TextWindow{Place{x1, y1}, Place{x2, y2}, Colours{fg, bg}};
}

TEST(TextWindow, TypingAreaStaysInsideTheGridWithRoomToWrap) {
  struct Case {
    int x1, y1, x2, y2;
    TypingArea want;
  } cases[] = {
      {1, 7, 79, 19, {{1, 7, 79, 19}, {11, 0}}},  // the default window
      {0, 0, 80, 25, {{1, 1, 79, 22}, {11, 0}}},
      {79, 22, 79, 22, {{78, 22, 79, 22}, {11, 0}}},
      {200, 200, 255, 255, {{78, 22, 79, 22}, {11, 0}}},
      {10, 12, 5, 3, {{10, 12, 11, 12}, {11, 0}}},  // inside out: one row, two columns
      {5, 5, 6, 5, {{5, 5, 6, 5}, {11, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Window(c.x1, c.y1, c.x2, c.y2).Typing(), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  // Colours from a hand-made file are cut to the ones a terminal has.
  EXPECT_EQ(Window(1, 7, 79, 19, 31, 9).Typing().Text, (Colours{15, 1}));
}

TEST(Colours, TrimmedToTheTerminalsColours) {
  struct Case {
    Colours in, want;
  } cases[] = {
      {{14, 1}, {14, 1}},
      {{31, 9}, {15, 1}},
      {{16, 8, true}, {0, 0, true}},
      {{255, 255}, {15, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.in.Trimmed(), c.want) << c.in.fg << "/" << c.in.bg;
}

TEST(TextWindow, DrawnAreaReachesTheScreenEdgeTextOnlyTheGrid) {
  struct Case {
    int x1, y1, x2, y2;
    Area cells;
    int grid_width, last_grid_row;
  } cases[] = {
      {1, 7, 79, 19, {1, 7, 79, 19}, 79, 19},
      {0, 0, 255, 255, {1, 1, 80, 25}, 79, 22},
      {80, 25, 80, 25, {80, 25, 80, 25}, 0, 22},
      {70, 20, 3, 2, {70, 20, 3, 2}, 0, 2},  // inside out: nothing drawn
      {2, 7, 6, 8, {2, 7, 6, 8}, 5, 8},
  };
  for (const Case& c : cases) {
    const DrawnArea d = Window(c.x1, c.y1, c.x2, c.y2).Drawn();
    EXPECT_EQ(d.Cells, c.cells) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(d.GridWidth(), c.grid_width) << c.x1;
    EXPECT_EQ(d.LastGridRow(), c.last_grid_row) << c.x1;
  }
  EXPECT_EQ(Window(70, 20, 3, 2).Drawn().Cells.Width(), 0);
  EXPECT_EQ(Window(70, 20, 3, 2).Drawn().Cells.Height(), 0);
}

TEST(TextWindow, TheSetupsChecksAndTheStoredCorners) {
  struct Case {
    int x1, y1, x2, y2;
    bool wide, high;
  } cases[] = {
      {1, 7, 7, 19, true, true},   {1, 7, 6, 19, false, true}, {10, 9, 79, 9, true, true},
      {1, 10, 79, 9, true, false}, {75, 20, 10, 5, false, false},
  };
  for (const Case& c : cases) {
    const TextWindow w = Window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(w.WideEnough(), c.wide) << c.x1 << " " << c.x2;
    EXPECT_EQ(w.HighEnough(), c.high) << c.y1 << " " << c.y2;
    EXPECT_EQ(w.Stored(), (Area{c.x1, c.y1, c.x2, c.y2}));
  }
}

TEST(TextWindowOf, ReadsItemsEightAndNineAsStored) {
  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  cfg.ItemX[8] = 0;
  cfg.ItemY[8] = 255;
  cfg.ItemX[9] = 200;
  cfg.ItemY[9] = 3;
  cfg.ItemFg[8] = 31;
  cfg.ItemBg[8] = 9;
  const TextWindow w = TextWindowOf(cfg);
  EXPECT_EQ(w.TopLeft, (Place{0, 255}));
  EXPECT_EQ(w.BottomRight, (Place{200, 3}));
  EXPECT_EQ(w.Text, (Colours{31, 9}));
}

}  // namespace
}  // namespace tkw
