// Colours as the kit sends them to an ANSI caller (and mirrors them on the
// local console), and what it knows of the colours the terminals show, so
// that a text in the colours they show already goes out without them.
#pragma once

#include <string>

#include "common/places.h"

namespace tkw::doorkit {

// The bytes DoorSetColor sends for an ANSI caller: ESC "[", "0;" b (or b
// ";5" with blink), ";3" f, ";4" k, "m"; b is 1 for a foreground of 8-15,
// f and k the ANSI digits of the foreground (mod 8) and the background.
std::string DoorColorSequence(Colours colours);

class ColourCache {
 public:
  // The sequence to send before a text in the colours: empty when they
  // are the last text's and the terminal still shows them, and always
  // without ANSI. The colours are the last text's from now on.
  std::string BeforeText(Colours colours, bool ansi);
  // The terminal shows these colours now (a DoorSetColor's sequence).
  void Shown(const std::string& sequence) { shown_ = sequence; }
  // What the terminal shows is not known (a file display may have set any).
  void ForgetShown() { shown_.clear(); }
  void Reset() {
    last_text_.clear();
    shown_.clear();
  }

 private:
  // As escape sequences: what the last text was written in, and what the
  // terminal shows now (empty: not known).
  std::string last_text_;
  std::string shown_;
};

}  // namespace tkw::doorkit
