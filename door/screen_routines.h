// The door's screen routines on top of the kit: a band of cleared rows, a
// text at a place (or centred), a framed input field, the "Press ENTER"
// pause and the prompt line on row 23. Each works on both sides at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tkw::doorkit {
class DoorKit;
}

namespace tkw::door {

inline constexpr int kPromptRow = 23;

// Rows first..last from column on: erase to end of line on both sides.
void ClearLines(doorkit::DoorKit& kit, int column, int first, int last);

// The text (cut to 80) at row, column; column 0 centres it on the row.
void WriteAt(doorkit::DoorKit& kit, int row, int column, int bg, int fg, std::string_view text);

// A field of width fill characters at row, column (width cut so it ends by
// column 80); reads at most width characters over it. An empty answer gives
// the default. The final value is shown on blanks in the input colours.
std::string InputField(doorkit::DoorKit& kit, std::string_view default_text, int row, int column,
                       int in_bg, int in_fg, int field_bg, int field_fg, int width, char fill);

// "Press ENTER to continue..." in yellow; waits for ENTER alone.
void PressEnter(doorkit::DoorKit& kit);

// Row 23 blanked, the text in bright white on red from column 1; with wait,
// one key is read and dropped.
void ShowPromptLine(doorkit::DoorKit& kit, bool wait, std::string_view text);

}  // namespace tkw::door
