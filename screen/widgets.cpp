#include "screen/widgets.h"

#include <algorithm>

#include "common/text.h"

namespace tkw::screen {
namespace {

namespace scan = term::scan;

constexpr int kMaxLabel = kColumns - 6;

// The screen's cursor state, put back when a dialogue ends.
struct CursorState {
  explicit CursorState(const Screen& s)
      : column(s.cursor_column()), row(s.cursor_row()), visible(s.cursor_visible()), shape(s.cursor_shape()) {}
  void Restore(Screen& s) const {
    s.SetCursor({column, row});
    s.SetCursorVisible(visible);
    s.SetCursorShape(shape);
  }
  int column, row;
  bool visible;
  CursorShape shape;
};

}  // namespace

int CenteredColumn(size_t length) {
  const size_t half = std::min<size_t>(length, 200) / 2;
  return std::max(1, 41 - static_cast<int>(half));
}

KeyEvent TempMessage(Ui& ui, Place at, Colours colours, std::string_view text) {
  Screen& s = ui.screen();
  const SavedScreen saved = s.Save();
  s.WriteAt(at, colours, text);
  const KeyEvent key = ui.WaitAnyKey();
  const long last = static_cast<long>(at.column) + static_cast<long>(text.size()) - 1;
  s.RestoreRect(saved, Area{at.column, at.row, static_cast<int>(std::min<long>(last, kColumns)), at.row});
  return key;
}

KeyEvent MessageBox(Ui& ui, Place at, Colours colours, std::string_view text, BoxStyle style) {
  Screen& s = ui.screen();
  const SavedScreen saved = s.Save();
  const int column = at.column, row = at.row;
  const long right = static_cast<long>(column) + static_cast<long>(text.size()) + 1;
  const int x2 = static_cast<int>(std::min<long>(right, kColumns));
  const Area box{column, row, x2, row + 2};
  s.Box(box, style, colours, true);
  // A text too long for the screen is cut where the box is cut, so the
  // box's right side stays visible.
  const size_t room = x2 > column + 1 ? static_cast<size_t>(x2 - column - 1) : 0;
  s.WriteAt(Place{column + 1, row + 1}, colours, text.substr(0, right > kColumns ? room : text.size()));
  const KeyEvent key = ui.WaitAnyKey();
  s.RestoreRect(saved, box);
  return key;
}

MenuLayout LayoutMenu(const Menu& menu) {
  size_t longest = 1;
  for (const std::string& item : menu.items) longest = std::max(longest, item.size());
  longest = std::min<size_t>(longest, kMaxLabel);
  const int heading = static_cast<int>(std::min<size_t>(menu.heading.size(), kColumns - 4));
  // Inside: a blank, the marker cell, the labels, a blank.
  const int inner = std::max(static_cast<int>(longest) + 3, heading + 2);
  const int width = inner + 2;
  const int count = static_cast<int>(std::min<size_t>(std::max<size_t>(menu.items.size(), 1), kRows - 4));
  const int height = count + 4;
  MenuLayout l;
  l.box.Left = (kColumns - width) / 2 + 1;
  l.box.Right = l.box.Left + width - 1;
  l.box.Top = (kRows - height) / 2 + 1;
  l.box.Bottom = l.box.Top + height - 1;
  l.first_marker.row = l.box.Top + 3;
  l.first_marker.column = l.box.Left + 2;
  l.label_width = inner - 3;
  return l;
}

namespace {

int ItemCount(const Menu& menu) {
  return static_cast<int>(std::min<size_t>(menu.items.size(), kRows - 4));
}

void DrawMenuItem(Screen& s, const Menu& menu, const MenuLayout& l, int entry, bool current) {
  const int row = l.first_marker.row + entry - 1;
  std::string label = menu.items[static_cast<size_t>(entry - 1)].substr(0, static_cast<size_t>(l.label_width));
  label.resize(static_cast<size_t>(l.label_width), ' ');
  label.push_back(' ');
  if (current) {
    s.PutChar({l.first_marker.column, row}, menu.marker, menu.colors.marker);
    s.WriteAttr({l.first_marker.column + 1, row}, menu.colors.bar, label);
  } else {
    s.PutChar({l.first_marker.column, row}, ' ', menu.colors.item);
    s.WriteAttr({l.first_marker.column + 1, row}, menu.colors.item, label);
  }
}

}  // namespace

void DrawMenu(Ui& ui, const Menu& menu, int current) {
  Screen& s = ui.screen();
  const MenuLayout l = LayoutMenu(menu);
  const int count = ItemCount(menu);
  current = std::clamp(current, 1, std::max(count, 1));
  s.Fill(l.box, ' ', menu.colors.item);
  const int fg = AttrFg(menu.colors.border);
  const int bg = (menu.colors.border >> 4) & 0x0F;
  s.Box(l.box, menu.border, {fg, bg});
  const int inner = l.box.Right - l.box.Left - 1;
  const std::string heading = menu.heading.substr(0, static_cast<size_t>(inner));
  s.WriteAttr({l.box.Left + 1 + (inner - static_cast<int>(heading.size())) / 2, l.box.Top + 1}, menu.colors.heading, heading);
  s.Fill({l.box.Left + 1, l.box.Top + 2, l.box.Right - 1, l.box.Top + 2}, menu.divider_char, menu.colors.divider);
  for (int entry = 1; entry <= count; ++entry) DrawMenuItem(s, menu, l, entry, entry == current);
}

MenuResult RunMenu(Ui& ui, const Menu& menu, int* current) {
  const int count = ItemCount(menu);
  if (count == 0) return MenuResult::kEscape;
  int bar = std::clamp(*current, 1, count);
  Screen& s = ui.screen();
  const CursorState cursor(s);
  s.SetCursorVisible(false);
  DrawMenu(ui, menu, bar);
  const MenuLayout l = LayoutMenu(menu);
  MenuResult result = MenuResult::kEscape;
  for (;;) {
    const KeyEvent event = ui.GetKey();
    const Key key = event.key;
    int next = bar;
    if (event.what == EventKind::kMouseReport) {
      if (IsMousePress(event, 0)) {
        result = MenuResult::kChosen;
        break;
      }
      if (IsMousePress(event, 2)) break;
      const MouseStep step = ui.TrackMouse(event);
      next = std::clamp(bar + step.rows, 1, count);
    } else if (key.Is(13)) {
      result = MenuResult::kChosen;
      break;
    } else if (key.Is(27)) {
      break;
    } else if (key.Is(' ') || key == Key::Extended(scan::kDown) || key == Key::Extended(scan::kRight)) {
      next = bar == count ? 1 : bar + 1;
    } else if (key == Key::Extended(scan::kUp) || key == Key::Extended(scan::kLeft)) {
      next = bar == 1 ? count : bar - 1;
    } else if (key == Key::Extended(scan::kHome)) {
      next = 1;
    } else if (key == Key::Extended(scan::kEnd)) {
      next = count;
    }
    if (next != bar) {
      DrawMenuItem(s, menu, l, bar, false);
      DrawMenuItem(s, menu, l, next, true);
      bar = next;
    }
  }
  *current = bar;
  cursor.Restore(s);
  return result;
}

bool RunInputBox(Ui& ui, const InputBox& box, std::string* text) {
  Screen& s = ui.screen();
  const SavedScreen saved = s.Save();
  const CursorState cursor(s);
  const int width = std::clamp(box.width, 1, kColumns);
  const int fg = AttrFg(box.box_attr);
  const int bg = (box.box_attr >> 4) & 0x0F;
  s.Box(box.frame, box.border, {fg, bg}, true);
  s.WriteAttr(box.prompt_at, box.prompt_attr, box.prompt);

  std::string edit = text->substr(0, static_cast<size_t>(width));
  size_t pos = edit.size();
  bool insert = true;
  bool accepted = false;
  for (;;) {
    std::string shown = edit;
    shown.resize(static_cast<size_t>(width), ' ');
    s.WriteAttr(box.input_at, box.input_attr, shown);
    s.SetCursor({box.input_at.column + static_cast<int>(std::min(pos, static_cast<size_t>(width - 1))), box.input_at.row});
    s.SetCursorShape(insert ? CursorShape::kUnderline : CursorShape::kBlock);
    s.SetCursorVisible(true);
    const KeyEvent event = ui.GetKey();
    const Key key = event.key;
    if (key.Is(13) || IsMousePress(event, 0)) {
      accepted = true;
      break;
    }
    if (key.Is(27) || IsMousePress(event, 2)) break;
    if (key.plain()) {
      if (key.Is(8)) {
        if (pos > 0) edit.erase(--pos, 1);
        continue;
      }
      if (IsControlByte(static_cast<char>(key.code()))) continue;
      uint8_t ch = key.code();
      if (box.upper_case) ch = static_cast<uint8_t>(UpperAscii(static_cast<char>(ch)));
      if (insert || pos >= edit.size()) {
        if (edit.size() >= static_cast<size_t>(width)) continue;
        edit.insert(pos, 1, static_cast<char>(ch));
      } else {
        edit[pos] = static_cast<char>(ch);
      }
      ++pos;
      continue;
    }
    if (!key.extended()) continue;
    switch (key.code()) {
      case scan::kLeft: if (pos > 0) --pos; break;
      case scan::kRight: if (pos < edit.size()) ++pos; break;
      case scan::kHome: pos = 0; break;
      case scan::kEnd: pos = edit.size(); break;
      case scan::kDel: if (pos < edit.size()) edit.erase(pos, 1); break;
      case scan::kIns: insert = !insert; break;
      default: break;
    }
  }
  if (accepted) *text = edit;
  if (box.restore_screen) s.Restore(saved);
  cursor.Restore(s);
  return accepted;
}

}  // namespace tkw::screen
