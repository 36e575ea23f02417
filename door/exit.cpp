#include "door/exit.h"

#include <string>

#include "common/bulletins.h"
#include "door/door.h"

namespace tkw::door {

std::string ExitMessage(const DoorState& s, int code) {
  switch (code) {
    case 0: return "\xFE Normal termination";
    case 1: return "\xFE Carrier Lost";
    case 2: return "\xFE Time Limit Exceeded";
    case 3: return "\xFE User Inactivity Timeout";
    case 5: {
      // The file the kit looked for: the configured DORINFO1.DEF, or the
      // DOOR32.SYS or node's DORINFOn.DEF the run was given.
      const std::string& name = s.Kit.DoorDropFileName();
      return "\xFE " + (name.empty() ? std::string("DORINFO1.DEF") : name) + " file not found.";
    }
    case 6: return "\xFE Directory read/change error.";
    case 11: return "\xFE DOOR.SYS file not found.";
    case 12: return "\xFE Tackwright in use on another node.";
    case 13: return "\xFE Config File: " + s.ConfigFileName + " not found.";
    case 15: return "\xFE Error accessing " + s.Config.AnsiInputFile;
    case 16: return "\xFE TwitUser, Limit violation, or inuse";
    case 17: return "\xFE User does not have ANSI or VT100 emulation.";
    case 18: return "\xFE Error accessing bulletin.  Does not exist!";
    default: return "";
  }
}

void ShowExitReason(DoorState& s, std::uint8_t code) {
  doorkit::DoorKit& kit = s.Kit;
  kit.DoorStatusLineOn = false;
  if (s.InUseOwned) {
    kit.DoorRemoveInUse();
    s.InUseOwned = false;
  }
  kit.DoorSetColor(Colours{11, 0});
  kit.DoorClearScreen();

  // A failed file operation ends with its run-time error number, which may
  // be one of the door's own codes ("path not found" is 3, the inactivity
  // code): its report line, which the kit writes after this, tells the
  // reason instead of the door's message for that number.
  const std::string message = kit.DoorFailing() ? std::string() : ExitMessage(s, code);
  if (message.empty()) {
    // nothing of the door's own to say
  } else if (code == exit_code::kNoSuchBulletin) {
    kit.DoorWriteLn(Colours{11, 0}, message);
    // Without a local console the exit line belongs on standard error, as
    // for every other code.
    if (!kit.DoorHasConsole()) kit.DoorWriteConsoleLine(message);
  } else {
    kit.DoorWriteConsoleLine(message);
  }

  // A save that went otherwise than asked: the caller reads why after the
  // clear, and the console learns where the text was kept.
  if (!s.CallerNote.empty()) {
    kit.DoorWriteLn(Colours{11, 0}, s.CallerNote);
    if (!kit.DoorHasConsole()) kit.DoorWriteConsoleLine(s.CallerNote);
  }
  if (!s.ExitNote.empty() && !kit.DoorFailing()) kit.DoorWriteConsoleLine(s.ExitNote);

  // Before the configuration is read there is no data file to name.
  if (s.ConfigLoaded && !s.Config.BulletinFileName.empty()) {
    Status st = DeleteBulletinFileIfEmpty(DataFilePath(s));
    // The run is ending already; the failure can only be told, not acted on.
    if (!st.ok()) kit.DoorWriteConsoleLine(st.Report());
  }
}

}  // namespace tkw::door
