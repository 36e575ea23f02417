#include "screen/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>

#include "term/cp437.h"

namespace tkw::screen {
namespace {

// A terminal emulator that reads the renderer's bytes the way a person's
// terminal would, to compare what it shows with the cell model.
class Emulator {
 public:
  explicit Emulator(bool utf8) : vt_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The cell as a CP437 byte and PC attribute; attr 0xFF when a colour is
  // not one of the 16 indexed ones.
  Cell At(Place at) const {
    VTermScreenCell c;
    VTermPos pos{at.row - 1, at.column - 1};
    vterm_screen_get_cell(screen_, pos, &c);
    uint8_t ch = ' ';
    if (c.chars[0] != 0) {
      if (!term::UnicodeGlyphToCp437(c.chars[0], &ch)) ch = '?';
    }
    if (!VTERM_COLOR_IS_INDEXED(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.bg)) return Cell{ch, 0xFF};
    return Cell{ch, Attr(Pc(c.fg.indexed.idx), Pc(c.bg.indexed.idx))};
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  static int Pc(int ansi) {
    static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi < 8 ? kMap[ansi & 7] : 8 + kMap[ansi & 7];
  }
  VTerm* vt_;
  VTermScreen* screen_;
};

void ExpectSame(const Emulator& e, const Screen& s) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(e.At({column, row}), s.At({column, row})) << column << "," << row;
    }
  }
}

// Counts the cells a stream writes: every UTF-8 character outside an
// escape sequence.
int CountCharacters(const std::string& bytes) {
  int count = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == 0x1B) {
      ++i;
      if (i < bytes.size() && bytes[i] == '[') {
        while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) ++i;
        ++i;
      }
      continue;
    }
    if ((b & 0xC0) != 0x80) ++count;
  }
  return count;
}

TEST(RendererTest, FirstFlushSendsEveryCellOnceAndMatchesTheModel) {
  for (const Charset charset : {Charset::kUtf8, Charset::kCp437}) {
    Screen s;
    std::mt19937 rng(7);
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        // Control bytes are not sent raw in the CP437 form; compare those only in UTF-8.
        uint8_t ch = static_cast<uint8_t>(1 + rng() % 255);
        if (charset == Charset::kCp437) ch = static_cast<uint8_t>(0x20 + rng() % 0x5F);
        s.PutChar({column, row}, ch, static_cast<uint8_t>(rng() % 128));
      }
    }
    StringSink out;
    Renderer r(&out, charset);
    r.Flush(s);
    EXPECT_EQ(r.last_cells_sent(), kCellCount);
    if (charset == Charset::kUtf8) {
      EXPECT_EQ(CountCharacters(out.data()), kCellCount);
      Emulator e(true);
      e.Feed(out.data());
      ExpectSame(e, s);
    } else {
      EXPECT_EQ(CountCharacters(out.data()), kCellCount);
      Emulator e(false);
      e.Feed(out.data());
      ExpectSame(e, s);
    }
    // Nothing changed: nothing sent.
    out.Clear();
    EXPECT_EQ(r.Flush(s), 0u);
    EXPECT_EQ(out.data(), "");
  }
}

TEST(RendererTest, OnlyChangedCellsAreSent) {
  Screen s;
  s.Fill({1, 1, 80, 25}, ' ', Attr(1, 3));
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  out.Clear();
  s.WriteAt({10, 5}, {15, 3}, "TKW");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[5;10H\x1b[97mTKW");
  // Same colour further along the row: a forward move, no colour change.
  s.WriteAt({20, 5}, {15, 3}, "X");
  s.WriteAt({1, 6}, {15, 3}, "Y");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[7CX\x1b[6;1HY");
  // The next cell straight after the last: no move at all; background change only.
  s.WriteAt({2, 6}, {15, 1}, "Z");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[44mZ");
  // Blink and back.
  s.PutChar({3, 6}, 'B', 0x80 | Attr(15, 1));
  s.PutChar({4, 6}, 'N', Attr(15, 1));
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[5mB\x1b[25mN");
}

TEST(RendererTest, RandomStepsKeepTheTerminalInStep) {
  Screen s;
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  Emulator e(true);
  std::mt19937 rng(42);
  r.Flush(s);
  e.Feed(out.Take());
  for (int step = 0; step < 200; ++step) {
    const int k = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < k; ++i) {
      s.PutChar({1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25)},
                static_cast<uint8_t>(1 + rng() % 255), static_cast<uint8_t>(rng() % 256));
    }
    r.Flush(s);
    EXPECT_LE(r.last_cells_sent(), k);
    e.Feed(out.Take());
  }
  // The emulator shows blink as an attribute, not in the colour.
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Cell want = s.At({column, row});
      want.attr &= 0x7F;
      ASSERT_EQ(e.At({column, row}), want) << column << "," << row;
    }
  }
}

TEST(RendererTest, CharsetEncodings) {
  struct Case {
    uint8_t ch;
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {'A', "A", "A"},
      {0xDB, "\u2588", "\xDB"},
      {0xC4, "\u2500", "\xC4"},
      {0x10, "\u25BA", ">"},
      {0x18, "\u2191", "^"},
      {0x02, "\u263B", "."},
      {0x1B, "\u2190", "<"},  // never an ESC to the terminal
      {0x00, " ", " "},
      {0x7F, "\u2302", "^"},
  };
  StringSink out;
  const Renderer utf8(&out, Charset::kUtf8);
  const Renderer cp437(&out, Charset::kCp437);
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.EncodeChar(c.ch), c.utf8) << int(c.ch);
    EXPECT_EQ(cp437.EncodeChar(c.ch), c.cp437) << int(c.ch);
  }
}

TEST(RendererTest, InvalidateRedrawsEverythingForgetStateOnlyRepositions) {
  Screen s;
  s.Fill({1, 1, 80, 25}, '.', Attr(1, 3));
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  out.Clear();
  r.Invalidate();
  r.Flush(s);
  EXPECT_EQ(r.last_cells_sent(), kCellCount);
  EXPECT_EQ(out.Take().substr(0, 8), "\x1b[0m\x1b[2J");
  // Something else wrote over the terminal's cursor and colours.
  r.ForgetTerminalState();
  s.WriteAt({2, 1}, {1, 3}, "x");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[1;2H\x1b[0;34;46mx\x1b[?25l");
  // AssumeShown: the terminal already has it.
  s.WriteAt({3, 1}, {1, 3}, "y");
  r.AssumeShown(s);
  EXPECT_EQ(r.Flush(s), 0u);
}

TEST(RendererTest, CursorStateSentOnlyWhenItChanges) {
  Screen s;
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  EXPECT_NE(out.Take().find("\x1b[?25l"), std::string::npos);
  s.SetCursor({30, 3});
  s.SetCursorVisible(true);
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[3;30H\x1b[4 q\x1b[?25h");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "");
  s.SetCursorShape(CursorShape::kBlock);
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[2 q");
  // Writing elsewhere brings the cursor back to its place.
  s.WriteAt({1, 1}, {7, 0}, "a");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[1;1Ha\x1b[3;30H");
  s.SetCursorVisible(false);
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[?25l");
}

TEST(RendererTest, LastColumnLeavesTheCursorUnknown) {
  Screen s;
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  out.Clear();
  s.WriteAt({80, 3}, {7, 0}, "E");
  s.WriteAt({1, 4}, {7, 0}, "F");
  r.Flush(s);
  EXPECT_EQ(out.Take(), "\x1b[3;80HE\x1b[4;1HF");
}

}  // namespace
}  // namespace tkw::screen
