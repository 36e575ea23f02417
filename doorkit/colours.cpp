#include "doorkit/colours.h"

#include <cstdint>

#include "common/ansi.h"

namespace tkw::doorkit {

std::string DoorColorSequence(Colours colours) {
  const auto f = static_cast<uint8_t>(colours.fg);
  const auto k = static_cast<uint8_t>(colours.bg);
  const char bright = (f >= 8 && f <= 15) ? '1' : '0';
  std::string seq = "\x1b[";
  if (colours.blink) {
    seq += bright;
    seq += ";5";
  } else {
    seq += "0;";
    seq += bright;
  }
  seq += ";3";
  seq += static_cast<char>('0' + kAnsiColorOfPc[f % 8]);
  seq += ";4";
  seq += static_cast<char>('0' + kAnsiColorOfPc[k % 8]);
  seq += 'm';
  return seq;
}

std::string ColourCache::BeforeText(Colours colours, bool ansi) {
  std::string sequence = DoorColorSequence(colours);
  std::string out;
  // The colours go out when they differ from the last text's; and also
  // when a DoorSetColor or a file display has since left the terminal in
  // other colours, or the text would come out in those.
  if (ansi && (sequence != last_text_ || sequence != shown_)) {
    out = sequence;
    shown_ = sequence;
  }
  last_text_ = std::move(sequence);
  return out;
}

}  // namespace tkw::doorkit
