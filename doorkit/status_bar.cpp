#include "doorkit/status_bar.h"

#include "common/text.h"

namespace tkw::doorkit {
namespace {

// Texts from drop files go onto the local terminal in the status bar; a
// control byte there must not act as one.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsControlByte(c)) c = ' ';
  }
  return out;
}

std::string PadCut(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string StatusBar::Draw(const DoorCaller& caller, std::string_view title, bool force) {
  // In local mode the sysop sits at this console: a location, a connection
  // speed or the placeholder security level of -1 would only be noise.
  std::string top = " " + Printable(caller.UserName);
  if (!caller.LocalMode && !caller.Location.empty()) top += " of " + Printable(caller.Location);
  top = PadCut(top, 62);
  top += PadCut(caller.Security >= 0 ? "Security: " + std::to_string(caller.Security) : std::string(), 18);
  std::string bottom = PadCut(" Time left: " + std::to_string(caller.MinutesLeft) + " min", 22);
  bottom += PadCut(caller.LocalMode ? std::string() : Printable(caller.BaudText), 24);
  bottom += PadCut(Printable(title), 21);
  bottom += caller.LocalMode ? "  Local   " : "  Remote  ";
  bottom = PadCut(bottom, 79);
  const std::string bar = top + bottom;
  if (!force && bar == drawn_) return {};
  std::string out = "\x1b" "7";  // keep the caller's cursor and colours
  if (!scroll_region_set_) {
    out += "\x1b[1;23r";
    scroll_region_set_ = true;
  }
  out += "\x1b[24;1H\x1b[0;30;47m" + top + "\x1b[25;1H" + bottom + "\x1b" "8";
  drawn_ = bar;
  return out;
}

std::string StatusBar::Restore() const {
  // The whole screen scrolls again; the cursor stays below the message.
  return scroll_region_set_ ? std::string("\x1b" "7\x1b[r\x1b" "8") : std::string();
}

}  // namespace tkw::doorkit
