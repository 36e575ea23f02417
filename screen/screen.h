// The setup's picture of the PC text screen: 80 x 25 cells, each a CP437
// byte and a PC colour attribute (foreground + 16 x background). Every
// toolkit operation draws here; the renderer later sends the terminal what
// changed. Coordinates are 1-based (column 1..80, row 1..25) as on the PC;
// whatever falls outside the screen is dropped, never written out of bounds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/places.h"

namespace tkw::screen {

inline constexpr int kColumns = kScreenColumns;
inline constexpr int kRows = kScreenRows;
inline constexpr int kCellCount = kColumns * kRows;

// The PC attribute byte: bits 0-3 foreground, 4-6 background, bit 7 blink.
// Computed the PC way (fg + 16 * bg, kept to a byte), so out-of-range
// colours from a hand-made file come out as they would have on DOS.
inline constexpr uint8_t Attr(int fg, int bg) {
  return static_cast<uint8_t>((fg + 16 * bg) & 0xFF);
}
inline constexpr uint8_t Attr(Colours c) { return Attr(c.fg, c.bg); }
inline constexpr int AttrFg(uint8_t attr) { return attr & 0x0F; }
inline constexpr int AttrBg(uint8_t attr) { return (attr >> 4) & 0x07; }
inline constexpr bool AttrBlink(uint8_t attr) { return (attr & 0x80) != 0; }

// Light grey on black, the PC's colour after a CLS.
inline constexpr uint8_t kDefaultAttr = 0x07;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Border styles of Box. kSolid is style 5: corners and sides full block
// (0xDB), top edge upper half block (0xDF), bottom edge lower half (0xDC).
enum class BoxStyle : uint8_t {
  kBlank = 0,         // spaces only: a border of the box colour
  kSingle = 1,        // single lines
  kDouble = 2,        // double lines
  kDoubleTop = 3,     // double top and bottom, single sides
  kDoubleSides = 4,   // single top and bottom, double sides
  kSolid = 5,         // solid blocks
};

enum class CursorShape : uint8_t {
  kUnderline,  // insert mode
  kBlock,      // overwrite mode
};

class Screen;

// A copy of the whole screen, cursor included, for putting parts back later.
class SavedScreen {
 public:
  SavedScreen() = default;
  Cell At(Place at) const;

 private:
  friend class Screen;
  std::array<Cell, kCellCount> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
};

class Screen {
 public:
  Screen();

  // The text's bytes one per cell from the place to the right, clipped
  // at column 80 (no wrap) and at the screen's edges.
  void WriteAt(Place at, Colours colours, std::string_view text);
  void WriteAttr(Place at, uint8_t attr, std::string_view text);
  // One cell; ignored outside the screen.
  void Put(Place at, Cell cell);
  void PutChar(Place at, uint8_t ch, uint8_t attr) { Put(at, Cell{ch, attr}); }

  // The area's cells, clipped to the screen; an empty area does nothing.
  void Fill(Area area, uint8_t ch, uint8_t attr);
  void FillColors(Area area, Colours colours) { Fill(area, ' ', Attr(colours)); }
  // Spaces in attr over the whole screen; the cursor goes home.
  void Clear(uint8_t attr = kDefaultAttr);

  // The border of the area in the given style; with clear_inside the
  // cells inside become spaces in the same colours.
  void Box(Area area, BoxStyle style, Colours colours, bool clear_inside = false);

  // A cell read back; outside the screen a blank in kDefaultAttr.
  Cell At(Place at) const;
  // The 80 characters of a row as text (for tests and checks); empty
  // outside the screen.
  std::string RowText(int row) const;

  SavedScreen Save() const;
  // The whole screen and the cursor as saved.
  void Restore(const SavedScreen& saved);
  // Only the cells of the area (clipped); the cursor is left alone.
  void RestoreRect(const SavedScreen& saved, Area area);
  void RestoreRows(const SavedScreen& saved, int y1, int y2) { RestoreRect(saved, Area{1, y1, kColumns, y2}); }

  // The cursor: position (clamped to the screen), visibility and shape.
  void SetCursor(Place at);
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }

  // Row-major cells, index (row - 1) * 80 + (column - 1).
  const std::array<Cell, kCellCount>& cells() const { return cells_; }

 private:
  std::array<Cell, kCellCount> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
};

}  // namespace tkw::screen
