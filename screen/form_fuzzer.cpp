// Any key sequence through the form engine, the menu and the line-input
// box: nothing may crash or touch memory outside the screen or a field.
// Each input byte picks a key; bytes from 0xF0 up pick extended keys and
// mouse reports.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/form.h"
#include "screen/scripted_keys.h"
#include "screen/widgets.h"

namespace {

using namespace tkw::screen;
namespace scan = tkw::term::scan;

constexpr uint8_t kExtended[] = {scan::kUp,   scan::kDown, scan::kLeft,  scan::kRight,   scan::kHome,
                                 scan::kEnd,  scan::kDel,  scan::kIns,   scan::kShiftTab, scan::kCtrlLeft,
                                 scan::kCtrlRight, scan::kAltD, scan::kAltE, scan::kF10};

void Script(ScriptedKeys* keys, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0xF0) {
      keys->Char(b);
    } else if (b < 0xFE) {
      keys->Ext(kExtended[(b - 0xF0) % sizeof kExtended]);
    } else if (i + 2 < size) {
      keys->Mouse(b == 0xFE ? tkw::term::MouseAction::kMove : tkw::term::MouseAction::kPress, data[i + 1] % 4,
                  data[i + 1], data[i + 2]);
      i += 2;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    ScriptedKeys keys;
    Script(&keys, data, size);
    Ui ui(&keys, nullptr);
    uint16_t word = 3;
    uint8_t byte = 7;
    std::string text = "CONFIG.TKW";
    std::string wide(70, 'x');
    Form form;
    form.Add({{29, 3}, "###", FieldValue::Word(&word, 1, 200), std::string(120, 'h')});
    form.Add({{78, 9}, "##", FieldValue::Byte(&byte, 0, 15)});  // runs off the right edge
    form.Add({{40, 5}, "!!!!!!!!!!!!", FieldValue::Text(&text, 12), "help"});
    form.Add({{6, 20}, std::string(70, '*'), FieldValue::Text(&wide, 40)});  // capacity below width
    SavedScreen saved;
    form.SetOnEnter([&](int) { saved = ui.screen().Save(); });
    form.SetOnLeave([&](int) { ui.screen().RestoreRows(saved, 14, 23); });
    while (!keys.empty()) RunForm(ui, form, static_cast<int>(size % 7));
    if (word > 200 && word != 0) __builtin_trap();
  }
  {
    ScriptedKeys keys;
    Script(&keys, data, size);
    Ui ui(&keys, nullptr);
    Menu menu;
    menu.heading = "Main Menu";
    menu.items = {"One", "Two", std::string(100, 'L')};
    int current = 2;
    RunMenu(ui, menu, &current);
    if (current < 1 || current > 3) __builtin_trap();
    std::string name = "CONFIG.TKW";
    InputBox box;
    RunInputBox(ui, box, &name);
    if (name.size() > 12) __builtin_trap();
  }
  return 0;
}
