// The three ANSI text builders of the display files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/places.h"

namespace tkw {

// The ANSI colour number (the digit behind the 3 or the 4 of a colour code)
// of each PC colour 0 to 7: the PC counts blue first, ANSI red first. Read
// backwards the table is the same, so it also gives the PC colour of an ANSI
// colour number.
inline constexpr std::uint8_t kAnsiColorOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ESC "[" 0|1 ";3" f ";4" b "m" for a PC colour pair. A foreground above 15
// or a background above 7 (a damaged configuration) is taken modulo 16 and
// modulo 8, so the result is always one of the 128 defined sequences.
std::string AnsiColor(Colours c);

// ESC "[" row ";" column "H", the row first, both in decimal.
std::string AnsiGotoXY(Place p);

// Removes every sequence from an ESC up to and including the first "m"
// behind it. An ESC with no "m" anywhere behind it starts an unfinished
// sequence: it and the rest of the line go.
std::string StripAnsi(std::string_view line);

}  // namespace tkw
