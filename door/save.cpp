#include "door/save.h"

#include "common/bulletins.h"
#include "common/generator.h"
#include "door/door.h"

namespace tkw::door {

void SaveBulletin(DoorState& s) {
  doorkit::DoorKit& kit = s.Kit;
  if (!s.BulletinChanged) kit.DoorEnd(exit_code::kNormal);

  // Every window row, all 79 columns, on its own: a word split by the wrap
  // is not seen, and cells outside the window's rows are not tested.
  const EditWindow w = EditWindowOf(s.Config);
  bool clean = true;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    if (!IsCleanText(s, s.Bulletin.TextGrid.Row(r))) clean = false;
  }
  if (!clean) {
    ShowPromptLine(kit, true, "Illegal word or control sequence in text.  Press a key & correct.");
    kit.DoorGotoXY(Place{s.Editor.CursorCol, s.Editor.CursorRow});
    return;
  }

  // The store finds the file's header anew under the writer lock, so a
  // maintenance run that compacted the file since the door read it costs
  // no bulletin; the record goes before the header, so a failure between
  // the two never leaves a count ahead of the records.
  //
  // The display files are regenerated while the lock is still held, as the
  // nightly run does: a regeneration of its own between the door's store
  // and the door's regeneration would otherwise mix into the same files.
  Status generated;
  auto regenerate = [&s, &generated] {
    GenerateOptions options;
    options.config_path = s.ConfigFileName;
    generated = GenerateDisplayFiles(s.Config, s.HomeDirectory, options);
  };
  const Status stored =
      StoreBulletin(DataFilePath(s), s.Bulletin, s.EditMode ? &s.EditOriginal : nullptr, s.EditRecordNumber, nullptr,
                    RealFileSystem(), s.Config.GenerateOnExit ? std::function<void()>(regenerate) : nullptr);
  if (!stored.ok()) kit.DoorFail(stored);
  if (generated.code() == exit_code::kTemplateCopyFailed) kit.DoorEnd(exit_code::kTemplateCopyFailed);
  if (!generated.ok()) kit.DoorFail(generated);
  kit.DoorEnd(exit_code::kBulletinsChanged);
}

}  // namespace tkw::door
