#include "door/save.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/bulletins.h"
#include "common/dates.h"
#include "common/generator.h"
#include "common/text.h"
#include "door/door.h"

namespace tkw::door {

namespace {

// The directory part of a path as the file layer names it ("" for the
// current directory), ending in '/'.
std::string DirectoryPart(const std::string& native) {
  const auto slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

// A new file in dir, under a name no other run has taken: the process id,
// then a number when a run of an earlier boot left that name behind.
Status CreateUnsavedFile(FileSystem& fs, const std::string& dir, std::unique_ptr<File>* file, std::string* name) {
  const std::string base = dir + "UNSAVED-" + std::to_string(::getpid());
  Status s;
  for (int n = 1; n <= 20; ++n) {
    *name = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".TXT";
    s = fs.Open(*name, OpenMode::kCreateExclusive, file);
    FileInfo info;
    if (s.ok() || !fs.Stat(*name, &info).ok() || info.kind == FileKind::kMissing) break;
  }
  return s;
}

}  // namespace

std::string UnsavedText(const DoorState& s) {
  const BulletinRecord& b = s.Bulletin;
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line("Tackwright: a bulletin that could not be stored");
  line("Caller:  " + b.UserName);
  line("From:    " + b.WhoFrom);
  line("To:      " + b.WhoTo);
  line("Subject: " + std::string(Trim(b.Subject)));
  line("Expires: " + DateString(b.Expires));
  line("");
  const EditWindow w = EditWindowOf(s.Config);
  // The window's rows as the caller wrote them; blank rows at the end are
  // only the window's size.
  std::vector<std::string> rows;
  for (int r = w.Top; r <= w.Bottom; ++r) rows.emplace_back(TrimRight(b.TextGrid.Row(r)));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const std::string& r : rows) line(r);
  return out;
}

Status KeepUnsavedText(const DoorState& s, FileSystem& fs, std::string* kept) {
  const std::string text = UnsavedText(s);
  // Beside the data file, where the sysop looks first; failing that (the
  // disk that could not take the bulletin, a directory we may not write),
  // the system's temporary directory.
  std::vector<std::string> dirs{DirectoryPart(fs.Resolve(DataFilePath(s)))};
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  dirs.push_back(ec ? std::string("/tmp/") : tmp.string() + "/");
  Status first;
  for (const std::string& dir : dirs) {
    std::unique_ptr<File> file;
    std::string name;
    Status st = CreateUnsavedFile(fs, dir, &file, &name);
    if (st.ok()) st = file->Write(text.data(), text.size());
    if (st.ok()) st = file->Sync();
    if (st.ok()) st = file->Close();
    if (st.ok()) {
      *kept = fs.Resolve(name);
      return st;
    }
    if (file != nullptr) {
      file.reset();
      static_cast<void>(fs.Unlink(name));
    }
    if (first.ok()) first = st;
  }
  return first;
}

namespace {

// The store did not take the text: it goes to a file of its own, the caller
// is told, and the report line names the file that keeps it.
[[noreturn]] void EndKeepingText(DoorState& s, const Status& why, std::string caller_note, int code = 0) {
  std::string kept;
  const Status keep = KeepUnsavedText(s, s.Fs, &kept);
  s.CallerNote = std::move(caller_note);
  s.CallerNote += keep.ok() ? "  The sysop has a copy of its text." : "";
  const std::string where = keep.ok() ? "the bulletin's text is kept in " + kept
                                      : "the bulletin's text could not be kept either: " + keep.Report();
  // The exit routine shows the note unless the report line below carries
  // it: so it also reaches the console when the caller hung up during the
  // wait and the run ends as a lost carrier instead.
  s.ExitNote = where;
  if (code != 0) s.Kit.DoorEnd(code);
  s.Kit.DoorFail(Status::Error(why.code(), why.path(), why.cause() + "; " + where));
}

// Where the plain-text display goes when the configuration names no file
// for it. The door's standard output may be the caller's line, and the
// text is the BBS's to show, not the caller's: it goes to the sysop's
// console when there is one, and nowhere otherwise.
class LocalConsoleText : public File {
 public:
  explicit LocalConsoleText(doorkit::DoorKit& kit) : kit_(kit) {}
  Status Read(void*, std::size_t, std::size_t* got) override {
    *got = 0;
    return Status::Ok();
  }
  Status Write(const void* buf, std::size_t n) override {
    kit_.DoorWriteLocal(std::string_view(static_cast<const char*>(buf), n));
    return Status::Ok();
  }
  Status Seek(std::uint64_t) override { return Status::Ok(); }
  Status Size(std::uint64_t* size) override {
    *size = 0;
    return Status::Ok();
  }
  Status Truncate(std::uint64_t) override { return Status::Ok(); }
  Status Sync() override { return Status::Ok(); }
  Status TryLock(bool* locked) override {
    *locked = true;
    return Status::Ok();
  }
  Status StillAt(const std::string&, bool* same) override {
    *same = false;
    return Status::Ok();
  }
  Status Close() override { return Status::Ok(); }

 private:
  doorkit::DoorKit& kit_;
};

}  // namespace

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
  StoreOptions options;
  if (s.EditMode) {
    options.original = &s.EditOriginal;
    options.original_record = s.EditRecordNumber;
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
    options.then_under_lock = [&s, &generated, &console_text] {
      GenerateOptions g;
      g.config_path = s.ConfigFileName;
      g.standard_output = &console_text;
      generated = GenerateDisplayFiles(s.Fs, s.Config, s.HomeDirectory, g);
    };
  }
  StoreResult result;
  const Status stored = StoreBulletin(DataFilePath(s), s.Bulletin, options, &result, s.Fs);
  if (!stored.ok()) {
    EndKeepingText(s, stored,
                   result.LockTimedOut ? "The board is busy: your bulletin could not be stored now."
                                       : "Your bulletin could not be stored: a file error.");
  }
  if (result.Outcome == StoreOutcome::kEditGoneNotStored) {
    EndKeepingText(s, stored,
                   "Your bulletin was removed (it expired) while you edited it, and the board has no room for it "
                   "as a new one.",
                   exit_code::kRefused);
  }
  if (result.Outcome == StoreOutcome::kEditGoneStoredNew) {
    s.CallerNote = "Your bulletin was removed (it expired) while you edited it: it is stored as a new bulletin.";
  }
  if (generated.kind() == StatusKind::kTemplateUnreadable) kit.DoorEnd(exit_code::kTemplateCopyFailed);
  if (!generated.ok()) {
    // The bulletin is in: only the display files are behind, which the
    // report says, with the file that failed.
    kit.DoorFail(Status::Error(generated.code(), generated.path(),
                               generated.cause() + "; the bulletin is stored, the display files were not regenerated"));
  }
  kit.DoorEnd(exit_code::kBulletinsChanged);
}

}  // namespace tkw::door
