/*
 * Builds one line from keys, with all input and display left to callbacks; next_key, show and
 * erase are called unchecked, so they must be set before Read.
 */
#include "doorkit/line_editor.h"

#include <algorithm>

#include "common/text.h"
#include "term/cp437.h"

namespace tkw::doorkit {

bool IsFieldByte(uint8_t byte) {
  return !IsControlByte(static_cast<char>(byte)) && (byte < 128 || term::IsCp437Letter(byte));
}

std::string LineEditor::Read() const {
  std::string line;
  for (;;) {
    const DoorKey key = next_key();
    if (key.Key.extended()) continue;
    if (sysop_only && !key.Local) continue;
    if (key.Is(13)) break;
    // Tested before IsFieldByte, which would drop the default erase key 8 as a control byte.
    if (std::find(erase_keys.begin(), erase_keys.end(), key.Key) != erase_keys.end()) {
      if (!line.empty()) {
        line.pop_back();
        erase();
      }
      continue;
    }
    uint8_t c = key.Key.code();
    if (!IsFieldByte(c)) continue;
    // Enter and erase were handled above, so both still work on a full line.
    if (line.size() >= max_length) {
      if (bell) bell();
      continue;
    }
    if (upper_case) c = static_cast<uint8_t>(UpperAscii(static_cast<char>(c)));
    line.push_back(static_cast<char>(c));
    show(echo != 0 ? echo : static_cast<char>(c));
  }
  return line;
}

}  // namespace tkw::doorkit
