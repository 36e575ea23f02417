// A line typed key by key, as the door reads its fields and prompts: Enter
// ends it, an erase key takes the last character back, and of the rest only
// what a field may hold goes in, up to its length. The kit's DoorReadLine
// and the editor's include prompt both read through it, each with its own
// keys and echo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/doorkit.h"
#include "term/keys.h"

namespace tkw::doorkit {

// What a typed field may hold: no control byte (common/text.h's
// IsControlByte), and of the upper half only the letters (term::
// IsCp437Letter). The fields end up in the display files every caller is
// shown, where a control byte would act on their terminals; a name or a
// subject is written, not drawn, so line drawing, blocks and symbols stay
// out.
bool IsFieldByte(uint8_t byte);

struct LineEditor {
  std::size_t max_length = 0;
  // Shown for each character typed; 0: the character itself.
  char echo = 0;
  bool upper_case = false;
  // Keys from the caller's line go by unread: a line only the sysop types.
  bool sysop_only = false;
  // The keys that take the last character back.
  std::vector<term::Key> erase_keys = {term::Key::Char(8)};

  std::function<DoorKey()> next_key;
  // Shows one character's echo.
  std::function<void(char)> show;
  // Takes the last character back off the screen.
  std::function<void()> erase;
  // Answers a character beyond max_length; null: it goes by unanswered.
  std::function<void()> bell;

  // Reads keys until Enter and returns the line (without the Enter). A
  // cursor key's scan code is no character and goes by.
  std::string Read() const;
};

}  // namespace tkw::doorkit
