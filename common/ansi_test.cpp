#include "common/ansi.h"

#include <gtest/gtest.h>

namespace tkw {
namespace {

TEST(AnsiColor, EveryPair) {
  const char* fg_part[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
                             "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  const char* bg_part[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const std::string s = AnsiColor({fg, bg});
      EXPECT_EQ(s, std::string("\x1b") + fg_part[fg] + bg_part[bg]);
      EXPECT_LE(s.size(), 10u);
    }
  }
  EXPECT_EQ(AnsiColor({0, 0}), "\x1b[0;30;40m");
  EXPECT_EQ(AnsiColor({14, 4}), "\x1b[1;33;41m");
  EXPECT_EQ(AnsiColor({15, 1}), "\x1b[1;37;44m");
}

TEST(AnsiColor, ValuesOutsideTheColoursStillGiveADefinedSequence) {
  EXPECT_EQ(AnsiColor({16, 8}), AnsiColor({0, 0}));
  EXPECT_EQ(AnsiColor({255, 255}), AnsiColor({15, 7}));
}

TEST(AnsiColor, TheColourTableIsItsOwnInverse) {
  // The setup's mirror reads ANSI colour numbers back into PC colours with it.
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(kAnsiColorOfPc[kAnsiColorOfPc[pc]], pc) << pc;
}

TEST(AnsiGotoXY, RowFirst) {
  EXPECT_EQ(AnsiGotoXY({8, 2}), "\x1b[2;8H");
  EXPECT_EQ(AnsiGotoXY({1, 1}), "\x1b[1;1H");
  EXPECT_EQ(AnsiGotoXY({79, 22}), "\x1b[22;79H");
  EXPECT_EQ(AnsiGotoXY({80, 25}), "\x1b[25;80H");
}

TEST(StripAnsi, RemovesColourSequences) {
  struct Case {
    std::string line;
    std::string stripped;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b[1;33;41mred\x1b[0mplain", "redplain"},
      {"a\x1b[0;30;40mb\x1b[1;37;44mc", "abc"},
      {"\x1b[1;37;44m", ""},
      {"", ""},
      {"\x01\x05 ctrl kept", "\x01\x05 ctrl kept"},
      {"\x1b[2Jxm rest", " rest"},           // any ESC ... m goes
      {"text\x1b[K and rest", "text"},       // unfinished: the rest of the line goes
      {"mmm\x1b[0m", "mmm"},                 // an m before the ESC does not count
      {"\x1b\x1b\x1bm!", "!"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripAnsi(c.line), c.stripped);
  // Long lines end too.
  EXPECT_EQ(StripAnsi(std::string(300, '\x1b')), "");
}

}  // namespace
}  // namespace tkw
