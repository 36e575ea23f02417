// The toolkit's dialogues on the cell model: a temporary message, a message
// box, the pop-up menu and the line-input box. Each draws on ui.screen(),
// waits through ui.GetKey() and leaves the screen as documented below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/ui.h"

namespace tkw::screen {

// The column where a text of this length starts when centred on the 80
// columns: 41 - length / 2 (halves rounded down), never left of column 1.
int CenteredColumn(size_t length);

// Writes the text at the place in the colours, waits for any key (a mouse
// button counts), then puts the cells under the text back. Returns the key.
KeyEvent TempMessage(Ui& ui, Place at, Colours colours, std::string_view text);

// A box of the given style, three rows high and two columns wider than the
// text, with its top-left corner at the place, inside cleared and the
// text one column right and one row down, all in the colours. Waits for any key, then
// puts back the screen under the box. Parts beyond the screen's edge are
// cut off. Returns the key.
KeyEvent MessageBox(Ui& ui, Place at, Colours colours, std::string_view text, BoxStyle style = BoxStyle::kSolid);

// The pop-up menu: a box centred on the screen with a heading, a line under
// it and one label per row. Colours are attributes (fg + 16 * bg).
struct MenuColors {
  uint8_t border = Attr(14, 1);
  uint8_t heading = Attr(15, 1);
  uint8_t divider = Attr(14, 1);
  uint8_t item = Attr(15, 1);   // labels and the box's inside
  uint8_t bar = Attr(15, 7);    // the current entry
  uint8_t marker = Attr(14, 7); // the marker cell left of the current entry
};

struct Menu {
  std::string heading;
  std::vector<std::string> items;  // at least one; entries are 1..items.size()
  BoxStyle border = BoxStyle::kSolid;
  MenuColors colors;
  uint8_t marker = 0x10;  // CP437 right-pointing triangle
  uint8_t divider_char = 0xC4;
};

// Where the menu's box lies on the screen (inclusive corners), and the row
// of entry 1. The box is the labels' width plus a blank and the marker cell
// on the left and a blank on the right, heading and line above, centred.
struct MenuLayout {
  Area box;
  Place first_marker;   // the marker cell of entry 1; labels start one column to the right
  int label_width = 0;  // the bar covers the marker cell, this and one blank
};
MenuLayout LayoutMenu(const Menu& menu);

// Draws the menu with the bar on entry current (clamped to the entries).
void DrawMenu(Ui& ui, const Menu& menu, int current);

enum class MenuResult : uint8_t { kChosen, kEscape };

// Shows the menu with the bar on *current and waits for a choice. Up and
// Left go to the previous entry, Down, Right and Space to the next (both
// wrapping), Home to the first, End to the last; Enter chooses; Esc leaves
// with kEscape. Each row the mouse moves up or down moves the bar one entry,
// without wrapping; the left button chooses, the right button is Esc. Other keys do
// nothing. *current is left on the entry the bar is on. The menu stays on
// the screen afterwards.
MenuResult RunMenu(Ui& ui, const Menu& menu, int* current);

// The line-input box: a box with a prompt and an input area for editing a
// line of text. Enter keeps the edited text, Esc the text as it was.
struct InputBox {
  Area frame{20, 11, 59, 13};
  BoxStyle border = BoxStyle::kSolid;
  uint8_t box_attr = Attr(14, 1);
  std::string prompt;               // written at prompt_at
  Place prompt_at{21, 12};
  uint8_t prompt_attr = Attr(15, 1);
  Place input_at{46, 12};           // the input area's first cell
  int width = 12;                   // cells of the input area; also the most characters taken
  uint8_t input_attr = Attr(15, 0);
  bool upper_case = false;          // letters a..z typed become A..Z
  bool restore_screen = true;       // put the screen under the box back at the end
};

// Runs the box over *text (cut to the width). Editing: characters from 32
// up (DEL aside) are inserted (or overwrite, after Ins) at the cursor, Left, Right,
// Home, End, Backspace and Del as usual. Enter stores the edited text and
// returns true; Esc (or the right mouse button) leaves *text as it was and
// returns false. The left mouse button is Enter.
bool RunInputBox(Ui& ui, const InputBox& box, std::string* text);

}  // namespace tkw::screen
