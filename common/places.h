// Places and colours on the PC text screen, and the bulletin text window.
// Every program speaks of a screen cell as a Place (column first, as the
// configuration's X and Y are) and of colours as a Colours pair (foreground
// first, as the PC attribute is fg + 16 * bg), so a call cannot mix up a
// row with a column or a colour with a place: they are different types.
#pragma once

#include <algorithm>

namespace tkw {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// Behind the message for a smaller terminal: the one row most sysops lack.
inline constexpr const char* kLargerTerminalHint =
    "Most terminals open at 80 x 24: drag the window a row taller, or open one with "
    "xterm -geometry 80x25 (in tmux, make the outer terminal a row taller).";
// The bulletin text grid (the stored 22 x 79 characters).
inline constexpr int kTextGridColumns = 79;
inline constexpr int kTextGridRows = 22;

// A cell, 1-based.
struct Place {
  int column = 1;
  int row = 1;
  friend constexpr bool operator==(const Place&, const Place&) = default;
};

// PC colour numbers: foreground 0-15, background 0-7, as given (callers that
// need them trimmed say so). Blink only where a caller's terminal gets it.
struct Colours {
  int fg = 7;
  int bg = 0;
  bool blink = false;
  // Cut to the colours a caller's terminal has (fg 0-15, bg 0-7), as the
  // door takes colours from a hand-made configuration.
  constexpr Colours Trimmed() const { return Colours{fg & 0x0F, bg & 0x07, blink}; }
  friend constexpr bool operator==(const Colours&, const Colours&) = default;
};

// The colours the door shows its own texts in, on black, by their PC
// names: yellow for questions and the pause, cyan for lists and messages,
// light cyan for notices and the editor's default text, white for shown
// files.
inline constexpr Colours kYellowOnBlack{14, 0};
inline constexpr Colours kCyanOnBlack{3, 0};
inline constexpr Colours kLightCyanOnBlack{11, 0};
inline constexpr Colours kWhiteOnBlack{15, 0};

// A rectangle of cells with inclusive edges. Right < Left or Bottom < Top
// makes it empty (no columns or no rows).
struct Area {
  int Left = 1;
  int Top = 1;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right >= Left ? Right - Left + 1 : 0; }
  constexpr int Height() const { return Bottom >= Top ? Bottom - Top + 1 : 0; }
  static constexpr Area Between(Place top_left, Place bottom_right) {
    return Area{top_left.column, top_left.row, bottom_right.column, bottom_right.row};
  }
  friend constexpr bool operator==(const Area&, const Area&) = default;
};

// The window the door types bulletin text into: inside the grid, never
// empty, and with room for the wrap column. 1 <= Top <= Bottom <= 22 and
// 1 <= Left < Right <= 79 always hold. Typing columns are Left .. Right - 1;
// Right takes wrapped and included characters. The text's colours are
// trimmed (fg 0-15, bg 0-7).
struct TypingArea : Area {
  Colours Text;
  constexpr TypingArea(Area cells = Area{1, 7, 79, 19}, Colours text = kLightCyanOnBlack) : Area(cells), Text(text) {}
  friend constexpr bool operator==(const TypingArea&, const TypingArea&) = default;
};

// The window the display files draw each bulletin's text into. Its corners
// are screen places: the setup lets the window reach column 80 and rows 23
// to 25, and every one of its rows is placed and cleared there; the text
// comes from the 22 x 79 grid alone, so cells beyond the grid have none.
struct DrawnArea {
  Area Cells;   // Left 1-80, Top 1-25, Right at most 80, Bottom at most 25
  // The columns of the grid inside the window, from column Left on.
  constexpr int GridWidth() const { return std::max(0, std::min(Cells.Right, kTextGridColumns) - Cells.Left + 1); }
  // The last window row that holds grid text.
  constexpr int LastGridRow() const { return std::min(Cells.Bottom, kTextGridRows); }
};

// The text window as the configuration stores it (items 8 and 9: corners,
// and the colours of item 8), trusted for nothing. Each program takes the
// view it needs; each view's clamping is written here and nowhere else.
struct TextWindow {
  Place TopLeft;      // X1, Y1
  Place BottomRight;  // X2, Y2
  Colours Text;       // item 8's colours as stored

  // The corners exactly as stored: what the setup edits, checks and
  // previews (its screen model drops cells beyond its edges by itself).
  constexpr Area Stored() const { return Area::Between(TopLeft, BottomRight); }

  // The setup accepts a window at least seven columns wide (X2 - X1 >= 6)
  // and at least one row high.
  constexpr bool WideEnough() const { return BottomRight.column - TopLeft.column >= 6; }
  constexpr bool HighEnough() const { return BottomRight.row >= TopLeft.row; }

  // The editor's window: the top-left corner into rows 1-22 and columns
  // 1-78, the bottom-right corner at least on the top row and one column
  // right of the left edge, at most row 22 and column 79.
  constexpr TypingArea Typing() const {
    TypingArea t;
    t.Top = std::clamp(TopLeft.row, 1, kTextGridRows);
    t.Bottom = std::clamp(BottomRight.row, t.Top, kTextGridRows);
    t.Left = std::clamp(TopLeft.column, 1, kTextGridColumns - 1);
    t.Right = std::clamp(BottomRight.column, t.Left + 1, kTextGridColumns);
    const Colours text = Text.Trimmed();
    t.Text = Colours{text.fg, text.bg};  // the editor's text never blinks
    return t;
  }

  // The display files' window: the top-left corner on the screen, the
  // bottom-right corner no further right or down than the screen's edge.
  constexpr DrawnArea Drawn() const {
    return DrawnArea{Area{std::clamp(TopLeft.column, 1, kScreenColumns), std::clamp(TopLeft.row, 1, kScreenRows),
                          std::min(BottomRight.column, kScreenColumns), std::min(BottomRight.row, kScreenRows)}};
  }
};

// A place kept on the 80 x 25 screen.
constexpr Place OnScreen(Place p) {
  return Place{std::clamp(p.column, 1, kScreenColumns), std::clamp(p.row, 1, kScreenRows)};
}

}  // namespace tkw
