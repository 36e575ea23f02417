#include "door/screen_routines.h"

#include <algorithm>
#include <string>

#include "doorkit/doorkit.h"

namespace tkw::door {
namespace {

constexpr std::size_t kLineCap = 80;

std::string_view Cut80(std::string_view text) { return text.substr(0, std::min(text.size(), kLineCap)); }

// Cut at the screen's edge, but a field that starts on the screen keeps at
// least its first cell: at column 80 the cut would leave none, every key
// would ring the bell, and a question that needs an answer (the subject)
// would be asked for ever. A field placed beyond the edge has no room at
// all; the read then takes no characters and the default stands.
int FieldWidth(Place at, int width) {
  if (at.column + width > 80) width = at.column <= 80 ? std::max(80 - at.column, 1) : 0;
  return std::clamp(width, 0, 80);
}

}  // namespace

void ClearLines(doorkit::DoorKit& kit, Place from, int last_row) {
  for (int row = from.row; row <= last_row; ++row) {
    kit.DoorGotoXY(Place{from.column, row});
    if (!kit.DoorLocalMode) {
      kit.DoorSendChar(27);
      kit.DoorSendChar('[');
      kit.DoorSendChar('K');
    }
    kit.DoorLocalClearEol();
  }
}

void WriteAt(doorkit::DoorKit& kit, Place at, Colours colours, std::string_view text) {
  text = Cut80(text);
  if (at.column == 0) at.column = (80 - static_cast<int>(text.size())) / 2;
  kit.DoorGotoXY(at);
  kit.DoorWrite(colours, text);
}

std::string InputField(doorkit::DoorKit& kit, std::string_view default_text, Place at, Colours input,
                       Colours field, int width, char fill) {
  default_text = Cut80(default_text);
  width = FieldWidth(at, width);

  WriteAt(kit, at, field, std::string(static_cast<std::size_t>(width), fill));
  kit.DoorSetColor(input);
  kit.DoorGotoXY(at);
  std::string answer = kit.DoorReadLine(0, false, width);
  if (answer.size() > static_cast<std::size_t>(width)) answer.resize(static_cast<std::size_t>(width));

  std::string result;
  if (!answer.empty()) {
    const int len = static_cast<int>(answer.size());
    WriteAt(kit, Place{at.column + len, at.row}, input, std::string(static_cast<std::size_t>(width - len), ' '));
    result = answer;
  } else {
    result = std::string(default_text);
    std::string shown = result;
    if (shown.size() < static_cast<std::size_t>(width)) shown.resize(static_cast<std::size_t>(width), ' ');
    WriteAt(kit, at, input, shown);
  }
  // What was typed after ENTER stays for the next field: a line-mode client
  // or a fast typist sends the next answer before this one is echoed.
  if (result.size() > kLineCap) result.resize(kLineCap);
  return result;
}

void ShowFieldValue(doorkit::DoorKit& kit, std::string_view value, Place at, Colours input, int width) {
  std::string shown(Cut80(value));
  const auto cells = static_cast<std::size_t>(FieldWidth(at, width));
  if (shown.size() < cells) shown.resize(cells, ' ');
  WriteAt(kit, at, input, shown);
}

void PressEnter(doorkit::DoorKit& kit) {
  kit.DoorWrite(kYellowOnBlack, "Press ENTER to continue...");
  for (;;) {
    // An extended key whose scan code happens to be 13 is not ENTER.
    if (kit.DoorGetKey().Is(13)) break;
  }
  kit.DoorPurgeInput();
  kit.DoorNewLine();
}

void ShowPromptLine(doorkit::DoorKit& kit, bool wait, std::string_view text) {
  kit.DoorSetColor(kCyanOnBlack);
  ClearLines(kit, Place{1, kPromptRow}, kPromptRow);
  kit.DoorSetColor(kPromptColours);
  WriteAt(kit, Place{1, kPromptRow}, kPromptColours, text);
  if (wait) {
    kit.DoorGetKey();
    kit.DoorPurgeInput();
  }
}

}  // namespace tkw::door
