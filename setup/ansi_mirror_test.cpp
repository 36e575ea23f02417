#include "setup/ansi_mirror.h"

#include <gtest/gtest.h>

#include <string>

namespace tkw::setup {
namespace {

std::string RowText(const AnsiMirror& m, int row) {
  std::string out;
  for (int c = 1; c <= AnsiMirror::kColumns; ++c) out.push_back(static_cast<char>(m.At({c, row}).ch));
  return out;
}

TEST(AnsiMirror, FollowsTheSequencesOfATemplate) {
  struct Case {
    std::string bytes;
    int column, row;
    std::string text;
    uint8_t attr;
  };
  const Case cases[] = {
      {"Hello", 1, 1, "Hello", 0x07},
      {"\x1b[5;10HX", 10, 5, "X", 0x07},
      {"\x1b[5;10fX", 10, 5, "X", 0x07},
      {"\x1b[HX", 1, 1, "X", 0x07},
      {"\x1b[1;33;44mY", 1, 1, "Y", 0x1E},
      {"\x1b[0;31;40mR", 1, 1, "R", 0x04},
      {"\x1b[1;37mA\x1b[0mB", 2, 1, "B", 0x07},
      {"\x1b[5;36mZ", 1, 1, "Z", 0x83},
      {"\x1b[7mV", 1, 1, "V", 0x70},
      {"ab\r\ncd", 1, 2, "cd", 0x07},
      {"\x1b[3;3H\x1b[2A\x1b[4CQ", 7, 1, "Q", 0x07},
      {"\x1b[3;3H\x1b[99B\x1b[99DQ", 1, 25, "Q", 0x07},
      {"\x1b[99;99HQ", 80, 25, "Q", 0x07},
      {"\x1b[2;2H\x1b[s\x1b[9;9H\x1b[uS", 2, 2, "S", 0x07},
      {"\x1b[?7lP", 1, 1, "P", 0x07},                // private modes change nothing
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;32mG", 1, 1, "G", 0x0A},
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31;1;32;5mG", 1, 1, "G", 0x04},  // past 16: dropped
      {"\x1b[123456789;5HW", 5, 25, "W", 0x07},       // huge numbers saturate
      {"a\tb", 9, 1, "b", 0x07},
      {"\x01\x03", 1, 1, "\x01\x03", 0x07},            // control bytes are glyphs
      {"ab\bc", 2, 1, "c", 0x07},
      {"\x1bZq", 1, 1, "q", 0x07},                    // two-byte sequences dropped
  };
  for (const Case& c : cases) {
    AnsiMirror m;
    m.Feed(c.bytes);
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      const MirrorCell cell = m.At({c.column + static_cast<int>(i), c.row});
      EXPECT_EQ(cell.ch, static_cast<uint8_t>(c.text[i])) << c.bytes;
      EXPECT_EQ(cell.attr, c.attr) << c.bytes;
    }
  }
}

TEST(AnsiMirror, WrapsAtColumn80AndScrollsAtTheBottom) {
  AnsiMirror m;
  m.Feed(std::string(80, 'a'));
  EXPECT_EQ(m.CursorRow(), 1);  // the wrap waits for the next character
  m.Feed("b");
  EXPECT_EQ(m.At({80, 1}).ch, 'a');
  EXPECT_EQ(m.At({1, 2}).ch, 'b');

  AnsiMirror line;  // a full line ended by CR LF takes one row, not two
  line.Feed(std::string(80, 'a') + "\r\nb");
  EXPECT_EQ(line.At({1, 2}).ch, 'b');

  AnsiMirror s;
  s.Feed("top\r\n");
  for (int i = 0; i < 24; ++i) s.Feed("line\r\n");
  EXPECT_EQ(RowText(s, 1).substr(0, 4), "line");
  EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(s.CursorRow(), 25);
}

TEST(AnsiMirror, ClearsScreenAndLines) {
  AnsiMirror m;
  m.Feed("\x1b[44m");
  m.Feed(std::string(80 * 3, 'x'));
  m.Feed("\x1b[2;5H\x1b[K");
  EXPECT_EQ(RowText(m, 2).substr(0, 5), "xxxx ");
  EXPECT_EQ(m.At({80, 2}).attr, 0x17);
  m.Feed("\x1b[2;5H\x1b[1K");
  EXPECT_EQ(RowText(m, 2).substr(0, 6), "      ");
  m.Feed("\x1b[2J");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(m, r), std::string(80, ' '));
  EXPECT_EQ(m.At({0, 0}).ch, ' ');  // outside the screen reads as blank
  EXPECT_EQ(m.At({81, 1}).ch, ' ');
}

TEST(AnsiMirror, BrokenSequencesEndWithoutHarm) {
  std::string noise;
  for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  noise += "\x1b[";
  AnsiMirror m;
  m.Feed(noise);
  m.Feed("\x1b[\x01Q");  // a control byte inside a sequence ends it
  SUCCEED();
}

}  // namespace
}  // namespace tkw::setup
