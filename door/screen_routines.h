// The door's screen routines on top of the kit: a band of cleared rows, a
// text at a place (or centred), a framed input field, the "Press ENTER"
// pause and the prompt line on row 23. Each works on both sides at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/places.h"

namespace tkw::doorkit {
class DoorKit;
}

namespace tkw::door {

inline constexpr int kPromptRow = 23;
// The prompt line's bright white on red.
inline constexpr Colours kPromptColours{15, 4};

// Rows from.row to last_row from from.column on: erase to end of line on
// both sides.
void ClearLines(doorkit::DoorKit& kit, Place from, int last_row);

// The text (cut to 80) at a place; column 0 centres it on the row.
void WriteAt(doorkit::DoorKit& kit, Place at, Colours colours, std::string_view text);

// A field of width fill characters at a place (width cut so it ends by
// column 80, yet at least one cell for a field that starts on the screen)
// in the field's colours; reads at most width characters over it in the
// input colours. An empty answer gives the default. The final value is
// shown on blanks in the input colours. What was typed after ENTER stays
// for the next read.
std::string InputField(doorkit::DoorKit& kit, std::string_view default_text, Place at, Colours input,
                       Colours field, int width, char fill);

// An input field's final look: the value on blanks to the field's width
// (cut as InputField cuts it) in the input colours.
void ShowFieldValue(doorkit::DoorKit& kit, std::string_view value, Place at, Colours input, int width);

// "Press ENTER to continue..." in yellow; waits for ENTER alone.
void PressEnter(doorkit::DoorKit& kit);

// Row 23 blanked, the text in bright white on red from column 1; with wait,
// one key is read and dropped.
void ShowPromptLine(doorkit::DoorKit& kit, bool wait, std::string_view text);

}  // namespace tkw::door
