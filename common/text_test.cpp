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
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Config.Tkw", "CONFIG.TKW", true}, {"", "", true},          {"abc", "abcd", false},
      {"", "", false},              // CP437 u-umlaut and its capital stay apart
      {"@[", "`{", false},                  // the neighbours of the letters are no letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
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
