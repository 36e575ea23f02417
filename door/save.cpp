#include "door/save.h"

#include "common/bulletins.h"
#include "common/generator.h"
#include "door/door.h"

namespace tkw::door {

void SaveBulletin(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  if (!s.BulletinChanged) kit.DoorEnd(exit_code::kNormal);
  kit.DoorUserKeysOn = false;

  // Every window row, all 79 columns, on its own: a word split by the wrap
  // is not seen, and cells outside the window's rows are not tested.
  const TypingArea w = TextWindowOf(s.Config).Typing();
  bool clean = true;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    if (!IsCleanText(s, s.Bulletin.TextGrid.Row(r))) clean = false;
  }
  if (!clean) {
    ShowPromptLine(kit, true, "Illegal word or control sequence in text.  Press a key & correct.");
    kit.DoorGotoXY(Place{s.Editor.CursorCol, s.Editor.CursorRow});
    kit.DoorUserKeysOn = true;
    return;
  }

  // The store finds the file's header anew under the writer lock, so a
  // maintenance run that compacted the file since the door read it costs
  // no bulletin; the record goes before the header, so a failure between
  // the two never leaves a count ahead of the records.
  const Status stored =
      StoreBulletin(DataFilePath(s), s.Bulletin, s.EditMode ? &s.EditOriginal : nullptr, s.EditRecordNumber);
  if (!stored.ok()) kit.DoorFail(stored);

  if (s.Config.GenerateOnExit) {
    const Status generated = GenerateDisplayFiles(s.Config, s.HomeDirectory);
    if (generated.code() == exit_code::kTemplateCopyFailed) kit.DoorEnd(exit_code::kTemplateCopyFailed);
    if (!generated.ok()) kit.DoorFail(generated);
  }
  kit.DoorEnd(exit_code::kBulletinsChanged);
}

}  // namespace tkw::door
