#include "setup/save.h"

#include <memory>

#include "common/records.h"
#include "common/filesystem.h"
#include "common/replace_file.h"

namespace tkw::setup {

namespace {

// Where the directory refuses new files but the configuration itself may be
// written, the record goes into it in place, as it would on a board whose
// sysop may change the file and not the directory around it.
SaveResult SaveInPlace(FileSystem& fs, const std::string& target, const ConfigBytes& bytes) {
  std::unique_ptr<File> file;
  Status st = fs.Open(target, OpenMode::kCreate, &file);
  if (!st.ok()) return SaveResult{SaveOutcome::kCannotCreate, st};
  st = file->Write(bytes.data(), bytes.size());
  if (st.ok()) st = file->Sync();
  if (st.ok()) st = file->Close();
  if (!st.ok()) return SaveResult{SaveOutcome::kFailed, st};
  return SaveResult{};
}

// Keeps the file about to be replaced beside it, whole, as it was.
Status KeepBackup(FileSystem& fs, const std::string& target) {
  std::string old_bytes;
  Status st = ReadWholeFile(fs, target, &old_bytes);
  if (st.ok()) st = ReplaceFile(fs, BackupNameOf(target), old_bytes);
  return st;
}

}  // namespace

std::string BackupNameOf(const std::string& config_file) { return config_file + ".bak"; }

SaveProblem CheckSaveAhead(FileSystem& fs, const std::string& config_file_name) {
  constexpr const char* kLost = "Changes made now cannot be saved.";
  if (config_file_name.empty()) return {"no file name to save to", kLost};
  std::string target;
  if (Status st = fs.FollowLinks(config_file_name, &target); !st.ok()) return {st.cause(), kLost};
  FileInfo info;
  if (Status st = fs.Stat(target, &info); !st.ok()) return {st.cause(), kLost};
  const bool exists = info.kind != FileKind::kMissing;
  if (info.kind == FileKind::kDirectory) return {"a directory, not a file", kLost};
  if (exists && info.kind != FileKind::kRegular) return {"not a regular file", kLost};
  if (exists) {
    std::unique_ptr<File> probe;
    if (Status st = fs.Open(target, OpenMode::kAppend, &probe); !st.ok()) {
      return {"cannot be written: " + st.cause(), kLost};
    }
  }
  // The save writes a new file beside the old one and keeps a backup there:
  // the directory has to take new files.
  FileReplacement replacement(fs);
  const Status begun = replacement.Begin(target);
  replacement.Abandon();
  if (replacement.created() && begun.ok()) return {};
  if (exists && !replacement.created() && begun.kind() == StatusKind::kAccessDenied) {
    return {"its directory takes no new file: " + begun.cause(),
            "A save writes the file in place, and keeps no backup."};
  }
  return {"cannot be created: " + begun.cause(), kLost};
}

SaveResult SaveConfiguration(FileSystem& fs, const std::string& config_file_name, const ChoiceTexts& texts,
                             ConfigRecord* cfg, const DateClock& clock) {
  // No name names no file: it cannot be created, like a name in a missing
  // directory (an empty name given on the command line gets here).
  if (config_file_name.empty()) {
    return SaveResult{SaveOutcome::kCannotCreate, Status::Error(dos_error::kFileNotFound, "", "no file name")};
  }
  // A configuration kept behind a symbolic link stays behind it: the link's
  // target is written and the link is left alone.
  std::string target;
  if (Status st = fs.FollowLinks(config_file_name, &target); !st.ok()) {
    return SaveResult{SaveOutcome::kCannotCreate, st};
  }

  FileInfo old_info;
  Status looked = fs.Stat(target, &old_info);
  if (!looked.ok()) return SaveResult{SaveOutcome::kCannotCreate, looked};
  const bool replacing = old_info.kind != FileKind::kMissing;
  // Only a file can take the record. A directory cannot be created as one,
  // and a device or a pipe of that name must never be renamed over.
  if (replacing && old_info.kind != FileKind::kRegular) {
    return SaveResult{SaveOutcome::kCannotCreate,
                      Status::Error(dos_error::kAccessDenied, config_file_name, "not a regular file")};
  }
  // A configuration that may not be written (a sysop who made it read-only
  // to keep it as it is) is refused like one that cannot be created; the
  // rename below would otherwise replace it all the same.
  if (replacing) {
    std::unique_ptr<File> probe;
    Status writable = fs.Open(target, OpenMode::kAppend, &probe);
    if (!writable.ok()) return SaveResult{SaveOutcome::kCannotCreate, writable};
    probe.reset();
  }

  // The booleans and the day go into the record only once there is a file
  // to write them to.
  ConfigRecord next = *cfg;
  SetBooleansForSave(texts, &next);
  next.LastSaveDay = TodayDayNumber(clock);
  ConfigBytes bytes{};
  EncodeConfig(next, bytes);

  // The new file takes the old one's place with its owner, group and
  // rights, so the nodes of a board that share the file by group still read
  // it after the save.
  FileReplacement replacement(fs);
  Status st = replacement.Begin(target);
  if (!replacement.created()) {
    if (!replacing || st.kind() != StatusKind::kAccessDenied) return SaveResult{SaveOutcome::kCannotCreate, st};
    SaveResult in_place = SaveInPlace(fs, target, bytes);
    if (in_place.outcome != SaveOutcome::kCannotCreate) *cfg = next;
    return in_place;
  }
  if (st.ok() && replacing) {
    if (Status kept = KeepBackup(fs, target); !kept.ok()) {
      // Nothing is touched yet: the old file stays, and says it all.
      return SaveResult{SaveOutcome::kCannotCreate,
                        Status::Error(kept.code(), kept.path(), kept.cause() + " (the backup " + BackupNameOf(target) + ")")};
    }
  }
  *cfg = next;
  if (st.ok()) st = replacement.file().Write(bytes.data(), bytes.size());
  if (st.ok()) st = replacement.Commit();
  if (!st.ok()) return SaveResult{SaveOutcome::kFailed, st};
  return SaveResult{};
}

}  // namespace tkw::setup
