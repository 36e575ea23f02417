#include "screen/screen.h"

#include <algorithm>

namespace tkw::screen {
namespace {

bool Inside(int column, int row) { return column >= 1 && column <= kColumns && row >= 1 && row <= kRows; }
int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }

// Border characters in the order top-left, top, top-right, side, bottom-left,
// bottom, bottom-right (the two sides share one character in every style).
struct BorderChars {
  uint8_t tl, top, tr, side, bl, bottom, br;
};

BorderChars BordersOf(BoxStyle style) {
  switch (style) {
    case BoxStyle::kSingle: return {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9};
    case BoxStyle::kDouble: return {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC};
    case BoxStyle::kDoubleTop: return {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE};
    case BoxStyle::kDoubleSides: return {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD};
    case BoxStyle::kSolid: return {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB};
    case BoxStyle::kBlank: break;
  }
  return {' ', ' ', ' ', ' ', ' ', ' ', ' '};
}

}  // namespace

Cell SavedScreen::At(Place at) const {
  if (!Inside(at.column, at.row)) return Cell{};
  return cells_[Index(at.column, at.row)];
}

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::WriteAt(Place at, Colours colours, std::string_view text) { WriteAttr(at, Attr(colours), text); }

void Screen::WriteAttr(Place at, uint8_t attr, std::string_view text) {
  if (at.row < 1 || at.row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // Widen before adding so a huge text cannot overflow the column.
    const long c = static_cast<long>(at.column) + static_cast<long>(i);
    if (c > kColumns) break;
    if (c < 1) continue;
    cells_[Index(static_cast<int>(c), at.row)] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void Screen::Put(Place at, Cell cell) {
  if (Inside(at.column, at.row)) cells_[Index(at.column, at.row)] = cell;
}

void Screen::Fill(Area area, uint8_t ch, uint8_t attr) {
  const int x1 = std::max(area.Left, 1);
  const int y1 = std::max(area.Top, 1);
  const int x2 = std::min(area.Right, kColumns);
  const int y2 = std::min(area.Bottom, kRows);
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) cells_[Index(column, row)] = Cell{ch, attr};
  }
}

void Screen::Clear(uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void Screen::Box(Area area, BoxStyle style, Colours colours, bool clear_inside) {
  const int x1 = area.Left, y1 = area.Top, x2 = area.Right, y2 = area.Bottom;
  if (x2 < x1 || y2 < y1) return;
  const uint8_t attr = Attr(colours);
  const BorderChars b = BordersOf(style);
  if (clear_inside) Fill(Area{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, ' ', attr);
  for (int column = x1 + 1; column < x2; ++column) {
    PutChar(Place{column, y1}, b.top, attr);
    PutChar(Place{column, y2}, b.bottom, attr);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    PutChar(Place{x1, row}, b.side, attr);
    PutChar(Place{x2, row}, b.side, attr);
  }
  // A one-row or one-column box still gets its corners.
  PutChar(Place{x1, y1}, b.tl, attr);
  PutChar(Place{x2, y1}, b.tr, attr);
  PutChar(Place{x1, y2}, b.bl, attr);
  PutChar(Place{x2, y2}, b.br, attr);
}

Cell Screen::At(Place at) const {
  if (!Inside(at.column, at.row)) return Cell{};
  return cells_[Index(at.column, at.row)];
}

std::string Screen::RowText(int row) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) text.push_back(static_cast<char>(cells_[Index(column, row)].ch));
  return text;
}

SavedScreen Screen::Save() const {
  SavedScreen saved;
  saved.cells_ = cells_;
  saved.cursor_column_ = cursor_column_;
  saved.cursor_row_ = cursor_row_;
  saved.cursor_visible_ = cursor_visible_;
  saved.cursor_shape_ = cursor_shape_;
  return saved;
}

void Screen::Restore(const SavedScreen& saved) {
  cells_ = saved.cells_;
  cursor_column_ = saved.cursor_column_;
  cursor_row_ = saved.cursor_row_;
  cursor_visible_ = saved.cursor_visible_;
  cursor_shape_ = saved.cursor_shape_;
}

void Screen::RestoreRect(const SavedScreen& saved, Area area) {
  const int x1 = std::max(area.Left, 1);
  const int y1 = std::max(area.Top, 1);
  const int x2 = std::min(area.Right, kColumns);
  const int y2 = std::min(area.Bottom, kRows);
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) cells_[Index(column, row)] = saved.cells_[Index(column, row)];
  }
}

void Screen::SetCursor(Place at) {
  cursor_column_ = std::clamp(at.column, 1, kColumns);
  cursor_row_ = std::clamp(at.row, 1, kRows);
}

}  // namespace tkw::screen
