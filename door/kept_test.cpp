#include "door/kept.h"

#include <gtest/gtest.h>

namespace tkw::door {
namespace {

// The caller's note after the end fits the screen: broken at blanks, never
// inside a word (a long note once split a word at column 80).
TEST(WrapNote, BreaksAtBlanksWithinTheWidth) {
  const std::string note =
      "Your bulletin was removed (it expired) while you edited it, and the board has no room for it as a new one."
      "  Its text is kept for your next call; the sysop has a copy.";
  const std::vector<std::string> lines = WrapNote(note, 79);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Your bulletin was removed (it expired) while you edited it, and the board has");
  EXPECT_EQ(lines[1], "no room for it as a new one.  Its text is kept for your next call; the sysop");
  EXPECT_EQ(lines[2], "has a copy.");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 79u);
  EXPECT_EQ(WrapNote("short", 79), std::vector<std::string>{"short"});
  EXPECT_EQ(WrapNote(std::string(100, 'x'), 79), (std::vector<std::string>{std::string(79, 'x'), std::string(21, 'x')}));
}

}  // namespace
}  // namespace tkw::door
