#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
TEST(Text, TrimCutsOnlyTheGivenBlanksAtTheEnds) {
  const struct {
    std::string_view in, blanks, both, right;
  } cases[] = {
      {"  a b  ", " ", "a b", "  a b"},
      {"", " ", "", ""},
      {"        ", " ", "", ""},
      {"x                 ", " ", "x", "x"},            // the eight-at-a-time path
      {"\t a \t", " ", "\t a \t", "\t a \t"},
      {"\t a \t", " \t", "a", "\t a"},
      {"ab", " ", "ab", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in, c.blanks), c.both) << c.in;
    EXPECT_EQ(TrimRight(c.in, c.blanks), c.right) << c.in;
  }
}

TEST(Text, SplitTextLinesReadsLinesTheDosWay) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::vector<std::string> lines;
    std::vector<bool> ended;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}, {true, true}},
      {"lf", "one\ntwo\n", {"one", "two"}, {true, true}},
      {"no final end", "one\r\ntwo", {"one", "two"}, {true, false}},
      {"ctrl-z ends", "one\r\n\x1atwo\r\n", {"one"}, {true}},
      {"ctrl-z mid-line", "on\x1a" "e\r\n", {"on"}, {false}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}, {true, true, true}},
      {"empty file", "", {}, {}},
      {"cp437 bytes kept", "\xfe\xb3\r\n", {"\xfe\xb3"}, {true}},
      {"lone cr ends a line", "a\rb\n", {"a", "b"}, {true, true}},
      {"cr only file", "one\rtwo\r\rfour\r", {"one", "two", "", "four"}, {true, true, true, true}},
      {"cr only, no final end", "one\rtwo", {"one", "two"}, {true, false}},
      {"cr cr lf is one end", "a\r\r\nb\r\n", {"a", "b"}, {true, true}},
      {"cr at the very end", "a\r", {"a"}, {true}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    std::vector<bool> ended;
    for (const TextLine& line : SplitTextLines(c.bytes)) {
      lines.emplace_back(line.text);
      ended.push_back(line.ended);
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(ended, c.ended) << c.name;
    EXPECT_EQ(TextLinesOf(c.bytes), c.lines) << c.name;
  }
}

}  // namespace tkw
