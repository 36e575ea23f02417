#include "door/exit.h"

#include <string>

#include "common/bulletins.h"
#include "door/door.h"
#include "door/kept.h"

namespace tkw::door {

std::string ExitMessage(const DoorState& s, int code) {
  // The drop file is the one the kit looked for: the configured
  // DORINFO1.DEF, or the DOOR32.SYS or node's DORINFOn.DEF the run was given;
  // a DOOR.SYS refused before the kit looked is the run's own.
  std::string drop_file = s.Kit.DoorDropFileName();
  if (drop_file.empty()) drop_file = s.DropFile;
  if (drop_file.empty()) {
    drop_file = code == exit_code::kDoorSysMissing ? "DOOR.SYS" : "DORINFO1.DEF";
  } else {
    // From the root: the BBS may have started the door in any directory,
    // and the sysop reads the line later.
    drop_file = PathFromRoot(drop_file);
  }
  return ExitLine(code, {.config_file = s.ConfigFileName,
                         .header_template = s.UnwrittenDisplayFile.empty() ? std::string_view(s.Config.AnsiInputFile)
                                                                            : std::string_view(s.UnwrittenDisplayFile),
                         .drop_file = drop_file});
}

void ShowExitReason(DoorState& s, const doorkit::EndReason& end) {
  const int code = end.code;
  doorkit::DoorKit& kit = s.Kit;
  // What the caller typed and did not save or give up is kept before
  // anything else: a hang-up, the time or inactivity limit, the sysop's
  // hang-up key, a failed file operation.
  SettleTextAtEnd(s);
  kit.DoorStatusLineOn = false;
  if (s.InUseOwned) {
    kit.DoorRemoveInUse();
    s.InUseOwned = false;
  }
  kit.DoorSetColor(kLightCyanOnBlack);
  kit.DoorClearScreen();

  // A failed file operation ends with its run-time error number, which is
  // no exit code even where the numbers meet ("path not found" is 3, as is
  // inactivity).
  const std::string message = end.failure.ok() ? ExitMessage(s, code) : std::string();
  if (message.empty()) {
    // nothing of the door's own to say
  } else if (code == exit_code::kNoSuchBulletin) {
    kit.DoorWriteLn(kLightCyanOnBlack, message);
    // Without a local console the exit line belongs on standard error, as
    // for every other code.
    if (!kit.DoorHasConsole()) kit.DoorWriteConsoleLine(message);
  } else {
    kit.DoorWriteConsoleLine(message);
  }

  // A save that went otherwise than asked: the caller reads why after the
  // clear, and the console learns where the text was kept.
  if (!s.CallerNote.empty()) {
    // In lines that fit the caller's screen, broken at blanks.
    for (const std::string& line : WrapNote(s.CallerNote, kScreenColumns - 1)) kit.DoorWriteLn(kLightCyanOnBlack, line);
    if (!kit.DoorHasConsole()) kit.DoorWriteConsoleLine(s.CallerNote);
  }
  if (!s.ExitNote.empty() && end.failure.ok()) kit.DoorWriteConsoleLine(s.ExitNote);
  if (!s.PassedOverLine.empty()) kit.DoorWriteConsoleLine(s.PassedOverLine);

  // Before the configuration is read there is no data file to name.
  if (s.ConfigLoaded && !s.Config.BulletinFileName.empty()) {
    Status st = DeleteBulletinFileIfEmpty(s.Fs, DataFilePath(s));
    // The run is ending already; the failure can only be told, not acted on.
    if (!st.ok()) kit.DoorWriteConsoleLine(st.Report());
  }
}

}  // namespace tkw::door
