// Any configuration record and any keys through the setup's menu, its five
// screens and the preview, and any header template through the model of
// the terminal. Nothing may crash or touch memory outside the screen, a
// field or the record. The first 1209 bytes are the record (zero-padded);
// every byte after them picks a key, from 0xF0 up an extended key, 0xFF an
// idle step of the menu's animation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/input.h"
#include "screen/scripted_keys.h"
#include "setup/ansi_mirror.h"
#include "setup/setup.h"

namespace {

using namespace tkw;
namespace scan = term::scan;

constexpr uint8_t kExtended[] = {scan::kUp,       scan::kDown,      scan::kLeft, scan::kRight, scan::kHome,
                                 scan::kEnd,      scan::kDel,       scan::kIns,  scan::kShiftTab,
                                 scan::kCtrlLeft, scan::kCtrlRight, scan::kAltD, scan::kAltE, scan::kF10};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConfigBytes bytes{};
  const size_t record = size < bytes.size() ? size : bytes.size();
  for (size_t i = 0; i < record; ++i) bytes[i] = data[i];

  screen::ScriptedKeys keys;
  for (size_t i = record; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == 0xFF) {
      keys.Idle();
    } else if (b >= 0xF0) {
      keys.Ext(kExtended[(b - 0xF0) % sizeof kExtended]);
    } else {
      keys.Char(b);
    }
  }
  screen::Ui ui(&keys, nullptr);
  FixedDateClock clock(CivilDate{1, 1, 2000});
  setup::SetupPlatform platform(RealFileSystem());
  platform.Clock = &clock;
  platform.Seed = size;
  setup::SetupState st(ui, platform);
  DecodeConfig(bytes, &st.Config);
  // The preview reads only files that exist; keep it to names that cannot.
  st.Config.AnsiInputFile = "\x01no such template\x01";
  st.Choices = setup::ChoiceTextsFromRecord(st.Config);
  setup::BuildForms(st);
  setup::BuildMainMenu(st);
  st.Animation = setup::StartAnimation(platform.Seed);
  setup::InstallMenuAnimation(st);
  while (!keys.empty() && setup::ShowMainMenu(st)) {
    switch (st.CurrentEntry) {
      case setup::kEntrySysopName: setup::RunSysopNameScreen(st); break;
      case setup::kEntryFilenames: setup::RunFilenamesScreen(st); break;
      case setup::kEntryColors: setup::RunColorsScreen(st); break;
      case setup::kEntryParameters: setup::RunParametersScreen(st); break;
      case setup::kEntryExitMessages: setup::RunExitMessagesScreen(st); break;
      case setup::kEntryPreview: setup::RunPreview(st); break;
      default: break;  // saving would write files
    }
  }
  if (st.Config.SysopName.size() > layout::kSysopNameCap) __builtin_trap();
  if (st.Animation.X < 1 || st.Animation.X > 78 || st.Animation.Y < 1 || st.Animation.Y > 24) __builtin_trap();

  // The same bytes as a header template.
  setup::AnsiMirror mirror;
  mirror.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  if (mirror.CursorColumn() < 1 || mirror.CursorColumn() > 80 || mirror.CursorRow() < 1 || mirror.CursorRow() > 25) {
    __builtin_trap();
  }
  return 0;
}
