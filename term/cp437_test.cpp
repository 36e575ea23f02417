#include "term/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tkw::term {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(Cp437Test, KnownGlyphs) {
  struct Glyph {
    uint8_t byte;
    char32_t code_point;
  };
  const std::vector<Glyph> glyphs = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x1B, 0x2190}, {0x41, 'A'},    {0x7F, 0x2302}, {0x80, 0x00C7},
      {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Glyph& g : glyphs) EXPECT_EQ(Cp437Glyph(g.byte), g.code_point) << int(g.byte);
}

TEST(Cp437Test, EveryGlyphIsDistinctExceptTheTwoBlanks) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(Cp437Glyph(static_cast<uint8_t>(b))).second) << b;
}

TEST(Cp437Test, GlyphRoundTripForEveryByte) {
  for (int b = 1; b < 256; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeGlyphToCp437(Cp437Glyph(static_cast<uint8_t>(b)), &back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t back = 0;
  ASSERT_TRUE(UnicodeGlyphToCp437(Cp437Glyph(0), &back));
  EXPECT_EQ(back, 0x20);  // 0x00 and 0x20 look the same; the space wins
  EXPECT_FALSE(UnicodeGlyphToCp437(0x01, &back));
}

TEST(Cp437Test, TypedCharactersMapOnlyToPrintableBytes) {
  for (int b = 0x80; b < 256; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437Glyph(static_cast<uint8_t>(b)), &back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t back = 0;
  EXPECT_FALSE(UnicodeToCp437(0x263A, &back));  // ☺
  EXPECT_FALSE(UnicodeToCp437(0x2190, &back));  // ←
  EXPECT_FALSE(UnicodeToCp437(0x2302, &back));  // ⌂
  EXPECT_FALSE(UnicodeToCp437(0x20AC, &back));  // €
  ASSERT_TRUE(UnicodeToCp437(0x03BC, &back));   // μ
  EXPECT_EQ(back, 0xE6);
  ASSERT_TRUE(UnicodeToCp437(0x01, &back));  // the control byte itself passes
  EXPECT_EQ(back, 0x01);
}

TEST(Cp437Test, Utf8EncodeAndDecode) {
  const std::vector<char32_t> points = {0x00, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0x2500, 0xFFFD, 0x10000, 0x10FFFF};
  for (char32_t cp : points) {
    std::string s;
    AppendUtf8(cp, &s);
    char32_t back = 0;
    size_t used = 0;
    ASSERT_EQ(DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &back, &used), Utf8Result::kComplete);
    EXPECT_EQ(used, s.size());
    EXPECT_EQ(back, cp);
  }
  std::string s;
  AppendUtf8(0xD800, &s);
  EXPECT_EQ(s, "\xef\xbf\xbd");
}

TEST(Cp437Test, InvalidUtf8) {
  const std::vector<std::string> bad = {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\xfe"};
  for (const std::string& s : bad) {
    char32_t cp = 0;
    size_t used = 0;
    EXPECT_EQ(DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &cp, &used), Utf8Result::kInvalid)
        << testing::PrintToString(s);
    EXPECT_GE(used, 1u);
  }
}

TEST(Cp437StreamTest, TextBecomesGlyphsAndSequencesPass) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"Hello\r\n", "Hello\r\n"},
      {Bytes({0xC9, 0xCD, 0xBB}), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {"\x1b[0;1;37;40m" + Bytes({0xB3}), "\x1b[0;1;37;40m\xe2\x94\x82"},
      {"\x1b[12;34H\x07\x08\t", "\x1b[12;34H\x07\x08\t"},
      {Bytes({0x01, 0x0C, 0x7F}), "\xe2\x98\xba\xe2\x99\x80\xe2\x8c\x82"},  // ☺ ♀ ⌂
      {"\x1b]0;title\x07" "A", "\x1b]0;title\x07" "A"},
      {"\x1b]0;t\x1b\\" + Bytes({0xDB}), "\x1b]0;t\x1b\\\xe2\x96\x88"},
      {"\x1b(B\x1b" "7" + Bytes({0xFE}), "\x1b(B\x1b" "7\xe2\x96\xa0"},
      {"\x1b[2J\x1b[?25l", "\x1b[2J\x1b[?25l"},
      // A byte above 127 cannot be in a sequence: the sequence is over.
      {"\x1b[1" + Bytes({0xC4}), "\x1b[1\xe2\x94\x80"},
      // Control bytes inside a sequence are acted on and pass through.
      {"\x1b[1\r;2H", "\x1b[1\r;2H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Cp437ToUtf8(c.in), c.out);
  }
}

// For a caller's terminal a form feed in the text is the clear it means;
// one that ends a cut-off sequence is text as any other byte there.
TEST(Cp437StreamTest, FormFeedPassesWhenAsked) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\x0c" "b", "a\x0c" "b"},
      {"\x1b[1m\x0c", "\x1b[1m\x0c"},
      {"\x1b\x0c", "\x1b\xe2\x99\x80"},
      {"\x1b(\x0c", "\x1b(\xe2\x99\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    Cp437ToUtf8Stream stream(true);
    std::string out;
    stream.Convert(c.in, &out);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(Cp437ToUtf8("\x0c"), "\xe2\x99\x80") << "elsewhere it is the glyph";
}

TEST(Cp437StreamTest, SplitWritesGiveTheSameResult) {
  const std::string input = "A\x1b[0;1;33;44m" + Bytes({0xC4, 0xC4}) + "\x1b]2;x" + Bytes({0xE1}) + "\x07" +
                            Bytes({0xE1}) + "\x1b[5;10H\x1b" "8" + Bytes({0x01});
  const std::string whole = Cp437ToUtf8(input);
  for (size_t cut1 = 0; cut1 <= input.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= input.size(); ++cut2) {
      Cp437ToUtf8Stream stream;
      std::string out;
      stream.Convert(input.substr(0, cut1), &out);
      stream.Convert(input.substr(cut1, cut2 - cut1), &out);
      stream.Convert(input.substr(cut2), &out);
      ASSERT_EQ(out, whole) << cut1 << " " << cut2;
    }
  }
  // The OSC text is passed as it is, not converted.
  EXPECT_NE(whole.find("\x1b]2;x\xe1\x07"), std::string::npos);
}

TEST(Cp437StreamTest, RoundTripOfAllPrintableBytes) {
  std::string all;
  for (int b = 0x20; b < 256; ++b) {
    if (b != 0x7F) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Utf8ToCp437(Cp437GlyphsToUtf8(all)), all);
}

TEST(Utf8InputStreamTest, DecodesAndDropsWhatHasNoForm) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"abc\r", "abc\r"},
      {"\x1b[A", "\x1b[A"},
      {"caf\xc3\xa9", "caf" + Bytes({0x82})},
      {"\xe2\x82\xac" "x", "x"},  // €
      {"\xff" "y\x80z", "yz"},
      {"\xe2" "a", "a"},  // cut short by the next character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Utf8ToCp437(c.in), c.out);
  }
}

TEST(Utf8InputStreamTest, CharacterSplitAcrossCalls) {
  const std::string input = "\xe2\x95\x94x\xc3\xa9\xe2\x82\xac\xe2" "y";
  const std::string whole = Utf8ToCp437(input);
  EXPECT_EQ(whole, Bytes({0xC9}) + "x" + Bytes({0x82}) + "y");
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    Utf8ToCp437Stream stream;
    std::string out;
    stream.Convert(input.substr(0, cut), &out);
    stream.Convert(input.substr(cut), &out);
    EXPECT_EQ(out, whole) << cut;
    EXPECT_FALSE(stream.HasPending());
  }
  Utf8ToCp437Stream stream;
  std::string out;
  stream.Convert(std::string("\xe2\x95"), &out);
  EXPECT_TRUE(stream.HasPending());
  stream.Reset();
  stream.Convert(std::string("\x94"), &out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace tkw::term
