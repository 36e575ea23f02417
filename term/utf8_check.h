// Asking a terminal whether it shows UTF-8: one character from the start
// of the line, then a cursor position request. A UTF-8 terminal shows the
// character's two bytes as one letter and answers column 2; a PC (CP437)
// terminal shows two characters, and so does a Latin-1 one, whose C1
// controls the bytes avoid: both answer column 3. The door asks its caller;
// any terminal can be asked the same way.
#pragma once

#include <string_view>

namespace tkw::term {

// CR, U+00E9 in UTF-8 (printable in CP437 and in Latin-1 alike), ESC [6n.
inline constexpr std::string_view kUtf8CheckRequest = "\r\xC3\xA9\x1b[6n";
// Back to the start of the line, erasing what the request showed.
inline constexpr std::string_view kUtf8CheckErase = "\r\x1b[K";

// Whether the column of the answer (1-based) says UTF-8.
inline bool Utf8CheckAnswer(int column) { return column == 2; }

}  // namespace tkw::term
