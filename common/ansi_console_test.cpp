#include "common/ansi_console.h"

#include <gtest/gtest.h>

namespace tkw {
namespace {

TEST(ConsoleCursor, TabStopsEveryEightColumnsUpToTheLast) {
  const struct {
    int from, to;
  } cases[] = {{0, 8}, {7, 8}, {8, 16}, {71, 72}, {72, 79}, {78, 79}, {79, 79}};
  for (const auto& c : cases) {
    ConsoleCursor cur;
    cur.col = c.from;
    cur.Tab();
    EXPECT_EQ(cur.col, c.to) << c.from;
  }
}

TEST(ConsoleCursor, TheLastColumnHoldsTheWrapUntilTheNextCharacter) {
  ConsoleCursor cur;
  cur.col = 78;
  EXPECT_FALSE(cur.TakeWrap());
  cur.Advance();
  EXPECT_EQ(cur.col, 79);
  cur.Advance();  // drawn in the last column: the cursor stays there
  EXPECT_EQ(cur.col, 79);
  EXPECT_TRUE(cur.wrap_pending);
  EXPECT_TRUE(cur.TakeWrap());  // the next character starts the next row
  EXPECT_EQ(cur.col, 0);
  EXPECT_FALSE(cur.TakeWrap());
}

TEST(ConsoleCursor, RestoreGoesBackAndDropsAHeldWrap) {
  ConsoleCursor cur;
  cur.col = 79;
  cur.row = 3;
  cur.wrap_pending = true;
  cur.Save();
  EXPECT_TRUE(cur.wrap_pending);  // saving moves nothing
  cur.col = 5;
  cur.row = 20;
  cur.Restore();
  EXPECT_EQ(cur.col, 79);
  EXPECT_EQ(cur.row, 3);
  EXPECT_FALSE(cur.wrap_pending);
}

}  // namespace
}  // namespace tkw
