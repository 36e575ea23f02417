// A caller's paste into the editor, shared by the paste tests and the
// bytes-per-key benchmark.
#pragma once

#include <string>

namespace tkw::testing {

// Ten lines of 700 bytes in all, as a terminal pastes them (CR between
// lines): three longer than the window is wide, so the wrap takes part.
inline std::string TenLinePaste() {
  std::string paste;
  for (int line = 0; line < 10; ++line) {
    const int words = line % 4 == 0 ? 21 : 11;
    std::string text;
    for (int w = 0; w < words; ++w) {
      if (!text.empty()) text += ' ';
      text += static_cast<char>('a' + line);
      text += std::to_string(10 + w) + "x";
    }
    if (!paste.empty()) paste += '\r';
    paste += text;
  }
  return paste + ".";
}

}  // namespace tkw::testing
