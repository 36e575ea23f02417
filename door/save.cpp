#include "door/save.h"

#include <memory>

#include "common/bulletins.h"
#include "common/byte_sink.h"
#include "common/dates.h"
#include "common/generator.h"
#include "common/kept_text.h"
#include "common/text.h"
#include "door/door.h"
#include "door/kept.h"

namespace tkw::door {

KeptText UnsavedText(const DoorState& s, KeptReason reason) {
  const BulletinRecord& b = s.Bulletin;
  KeptText kept;
  kept.Reason = reason;
  kept.Caller = s.Kit.DoorUserName;
  kept.From = b.WhoFrom;
  kept.To = b.WhoTo;
  kept.Subject = std::string(Trim(b.Subject));
  kept.Expires = DateString(b.Expires);
  kept.Kept = DateString(TodayDayNumber(SystemDateClock()));
  kept.Board = BoardIdentity(s.Fs, s.ConfigFileName);
  if (s.EditMode) kept.Editing = EditedBulletinName(s.EditOriginal);
  const EditWindow& w = s.Editor.Window;
  // The window's rows as the caller wrote them; blank rows at the end are
  // only the window's size.
  for (int r = w.Top; r <= w.Bottom; ++r) kept.Rows.emplace_back(TrimRight(b.TextGrid.Row(r)));
  while (!kept.Rows.empty() && kept.Rows.back().empty()) kept.Rows.pop_back();
  return kept;
}

std::string EditedBulletinName(const BulletinRecord& original) {
  return DateString(original.Created) + " " + std::string(Trim(original.Subject));
}

Status KeepUnsavedText(const DoorState& s, FileSystem& fs, KeptReason reason, std::string* kept) {
  return WriteKeptText(fs, DataFilePath(s), UnsavedText(s, reason), kept);
}

namespace {

// The store did not take the text: it goes to a file of its own, the caller
// is told, and the report line names the file that keeps it.
// Keeps the text the store did not take and tells the caller so after
// caller_note; returns the console's line on where it went.
std::string KeepTextNotStored(DoorState& s, std::string caller_note) {
  std::string kept;
  const Status keep = KeepUnsavedText(s, s.Fs, KeptReason::kNotStored, &kept);
  if (keep.ok()) TextSettledBySave(s);
  s.TextSettled = true;
  s.CallerNote = std::move(caller_note);
  if (keep.ok()) {
    s.CallerNote += (s.CallerNote.empty() ? "" : "  ") + std::string("Its text is kept for your next call; the sysop has a copy.");
  }
  return keep.ok() ? "the bulletin's text is kept in " + kept
                   : "the bulletin's text could not be kept either: " + keep.Report();
}

doorkit::EndReason EndKeepingText(DoorState& s, const Status& why, std::string caller_note, int code = 0) {
  const std::string where = KeepTextNotStored(s, std::move(caller_note));
  // The exit routine shows the note unless the report line below carries
  // it: so it also reaches the console when the caller hung up during the
  // wait and the run ends as a lost carrier instead.
  s.ExitNote = where;
  // A board busy past the bound ends as a busy board does, and the console
  // learns who held it and for how long.
  if (code == exit_code::kInUse) s.ExitNote = "The board was busy: " + why.path() + ": " + why.cause() + "; " + where;
  if (code != 0) return doorkit::EndReason::WithCode(code);
  return doorkit::EndReason::Failed(Status::Error(why.code(), why.path(), why.cause() + "; " + where));
}

// Where the plain-text display goes when the configuration names no file
// for it. The door's standard output may be the caller's line, and the
// text is the BBS's to show, not the caller's: it goes to the sysop's
// console when there is one, and nowhere otherwise.
class LocalConsoleText : public ByteSink {
 public:
  explicit LocalConsoleText(doorkit::DoorKit& kit) : kit_(kit) {}
  bool Write(std::string_view bytes) override {
    kit_.DoorWriteLocal(bytes);
    return true;
  }

 private:
  doorkit::DoorKit& kit_;
};

}  // namespace

namespace {

// The display file a failed generation names, as configured (from the
// configuration's directory); empty when the failure was no display file's.
// The report may name the new file made beside it (its name and a suffix).
std::string DisplayFileOf(const DoorState& s, const std::string& path) {
  for (const std::string* name : {&s.Config.AnsiOutputFile, &s.Config.AsciiOutputFile}) {
    if (name->empty()) continue;
    const std::string file = NameFromHome(s.HomeDirectory, *name);
    if (path == file || (path.starts_with(file) && path[file.size()] == '.')) return file;
  }
  return {};
}

}  // namespace

std::optional<doorkit::EndReason> SaveBulletin(DoorState& s) {
  using doorkit::EndReason;
  doorkit::DoorKit& kit = s.Kit;
  if (!s.BulletinChanged) return EndReason::WithCode(exit_code::kNormal);

  // Every window row, all 79 columns, on its own: a word split by the wrap
  // is not seen, and cells outside the window's rows are not tested.
  const EditWindow& w = s.Editor.Window;
  bool clean = true;
  for (int r = w.Top; r <= w.Bottom; ++r) {
    if (!IsCleanText(s, s.Bulletin.TextGrid.Row(r))) clean = false;
  }
  if (!clean) {
    ShowPromptLine(kit, true, "Illegal word or control sequence in text.  Press a key & correct.");
    kit.DoorGotoXY(Place{s.Editor.CursorCol, s.Editor.CursorRow});
    return std::nullopt;
  }

  // The store finds the file's header anew under the writer lock, and an
  // edited bulletin by what it is, so a maintenance run that compacted the
  // file since the door read it costs no bulletin and moves no caller's
  // text into another's record; the record goes before the header, so a
  // failure between the two never leaves a count ahead of the records.
  //
  // The display files are regenerated while the lock is still held, as the
  // nightly run does: a regeneration of its own between the door's store
  // and the door's regeneration would otherwise mix into the same files.
  Status generated;
  bool template_not_copied = false;
  StoreOptions options;
  if (s.EditMode) {
    options.original = &s.EditOriginal;
    options.original_record = s.EditRecordNumber;
  }
  // With other nodes in the door, the limits that the start checked hold
  // again at the save, under the lock, against what is stored then.
  options.every_node = s.MultiNode;
  if (s.EditMode || s.MultiNode) {
    options.total_limit = s.Config.TotalBulletins;
    options.own_limit = s.IsSysop ? -1 : s.Config.BulletinsPerUser;
  }
  options.lock_wait = s.LockWait;
  options.while_busy = [&kit] {
    ShowPromptLine(kit, false, "The board is busy: waiting a moment to store your bulletin...");
    kit.DoorFlush();
  };
  LocalConsoleText console_text(kit);
  if (s.Config.GenerateOnExit) {
    options.then_under_lock = [&s, &generated, &template_not_copied, &console_text] {
      GenerateOptions g;
      g.config_path = s.ConfigFileName;
      g.standard_output = &console_text;
      template_not_copied = false;
      generated = GenerateDisplayFiles(s.Fs, s.Config, s.HomeDirectory, g, &template_not_copied);
    };
  }
  StoreResult result;
  const Status stored = StoreBulletin(s.Fs, DataFilePath(s), s.Bulletin, options, &result);
  if (!stored.ok() && result.LockTimedOut) {
    return EndKeepingText(s, stored, "The board is busy: your bulletin could not be stored now.", exit_code::kInUse);
  }
  if (!stored.ok()) return EndKeepingText(s, stored, "Your bulletin could not be stored: a file error.");
  // Stored; a close that failed after the commit changes nothing of that.
  if (!result.AfterCommit.ok()) kit.DoorWriteConsoleLine(result.AfterCommit.Report() + " (after the bulletin was stored)");
  // With other nodes in the door a bulletin that is no longer there may
  // have been changed by one of them as well as removed by the nightly run.
  if (result.Outcome == StoreOutcome::kEditGoneNotStored && s.MultiNode) {
    return EndKeepingText(s, stored, "Your bulletin was changed or removed meanwhile; no room to store yours as new.",
                   exit_code::kRefused);
  }
  if (result.Outcome == StoreOutcome::kEditGoneStoredNew && s.MultiNode) {
    s.CallerNote = "Your bulletin was changed or removed meanwhile: yours is stored as new.";
  }
  if (result.Outcome == StoreOutcome::kEditGoneNotStored) {
    return EndKeepingText(s, stored,
                   "Your bulletin was removed (it expired) while you edited it, and the board has no room for it "
                   "as a new one.",
                   exit_code::kRefused);
  }
  if (result.Outcome == StoreOutcome::kEditChangedNotStored) {
    return EndKeepingText(s, stored,
                   "Another node changed your bulletin meanwhile; no room to store yours as new.",
                   exit_code::kRefused);
  }
  if (result.Outcome == StoreOutcome::kOverOwnLimit || result.Outcome == StoreOutcome::kOverTotalLimit) {
    // Other nodes filled the board meanwhile: the refusal the start gives,
    // with the text kept.
    s.ExitNote = KeepTextNotStored(s, "");
    const bool own = result.Outcome == StoreOutcome::kOverOwnLimit;
    ShowRefusal(s, s.Config.ExitMessages[own ? 4 : 7], s.Config.ExitMessages[own ? 5 : 8],
                s.Config.ExitMessages[own ? 6 : 9]);
    return EndReason::WithCode(exit_code::kRefused);
  }
  // Stored: a kept text brought back has done its work.
  if (stored.ok()) TextSettledBySave(s);
  if (result.Outcome == StoreOutcome::kEditGoneStoredNew && !s.MultiNode) {
    s.CallerNote = "Your bulletin was removed (it expired) while you edited it: it is stored as a new bulletin.";
  }
  if (result.Outcome == StoreOutcome::kEditChangedStoredNew) {
    s.CallerNote = "Another node changed your bulletin while you edited it: yours is stored as new.";
  }
  if (template_not_copied) return EndReason::WithCode(exit_code::kTemplateCopyFailed);
  if (!generated.ok()) {
    // The bulletin is in: only the display files are behind, which the
    // report says, with the file that failed.
    const Status behind = Status::Error(generated.code(), generated.path(),
                                        generated.cause() + "; the bulletin is stored, the display files were not regenerated");
    if (const std::string display = DisplayFileOf(s, generated.path()); !display.empty()) {
      // A display file that cannot be made or written ends as the template
      // that cannot be copied into it does: 15, the display files' code. Its
      // own run-time number would read as another code of the door's table
      // to the BBS (3 inactivity, 5 no drop file). The exit line names the
      // file, the report line beside it the cause.
      s.UnwrittenDisplayFile = display;
      s.ExitNote = behind.Report();
      return EndReason::WithCode(exit_code::kTemplateCopyFailed);
    }
    return EndReason::Failed(behind);
  }
  return EndReason::WithCode(exit_code::kBulletinsChanged);
}

}  // namespace tkw::door
