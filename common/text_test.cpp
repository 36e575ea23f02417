#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tkw {
namespace {

TEST(Text, LetterCaseTouchesOnlyAsciiLetters) {
  struct Case {
    std::string in, upper;
  } cases[] = {
      {"/last", "/LAST"},
      {"/l\x81st", "/L\x81ST"},               // CP437 u-umlaut stays
      {"abc xyz \xe4", "ABC XYZ \xe4"},
      {"@[`{ AZ az", "@[`{ AZ AZ"},            // the neighbours of the letters stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.in), c.upper) << c.in;
  EXPECT_EQ(LowerAscii('A'), 'a');
  EXPECT_EQ(LowerAscii('Z'), 'z');
  EXPECT_EQ(LowerAscii('@'), '@');
  EXPECT_EQ(LowerAscii('['), '[');
  EXPECT_EQ(LowerAscii('\x8e'), '\x8e');
}

TEST(Text, EqualIgnoringAsciiCaseFoldsOnlyAsciiLetters) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"CONFIG.TKW", "config.tkw", true},
      {"/srv/Bbs/x", "/srv/bBS/X", true},
      {"\x81", "\x9a", false},  // CP437 u-umlaut and U-umlaut are not folded
      {"@", "`", false},        // the neighbours of the letters are not letters
      {"ab", "abc", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Text, CutKeepsAtMostCapCharacters) {
  EXPECT_EQ(Cut("abcdef", 3), "abc");
  EXPECT_EQ(Cut("abc", 3), "abc");
  EXPECT_EQ(Cut("ab", 35), "ab");
  EXPECT_EQ(Cut("abc", 0), "");
  EXPECT_EQ(Cut(std::string("a\0b", 3), 2), std::string("a\0", 2));
}

}  // namespace
}  // namespace tkw
