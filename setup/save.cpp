#include "setup/save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/records.h"

namespace tkw::setup {

std::string SaveTempName(const std::string& native_path) { return native_path + ".new"; }

namespace {

// A configuration kept behind a symbolic link stays behind it: the new file
// goes beside the link's target, and the link is left alone.
std::string FollowLink(const std::string& native_path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(native_path, ec)) return native_path;
  std::filesystem::path target = std::filesystem::weakly_canonical(native_path, ec);
  if (ec) return native_path;
  return target.string();
}

// Where the directory refuses new files but the configuration itself may be
// written, the record goes into it in place, as it would on a board whose
// sysop may change the file and not the directory around it.
SaveResult SaveInPlace(const std::string& target, const ConfigBytes& bytes, FileSystem& fs) {
  std::unique_ptr<File> file;
  Status st = fs.Open(target, OpenMode::kCreate, &file);
  if (!st.ok()) return SaveResult{SaveOutcome::kCannotCreate, st};
  st = file->Write(bytes.data(), bytes.size());
  if (st.ok()) st = file->Sync();
  if (st.ok()) st = file->Close();
  if (!st.ok()) return SaveResult{SaveOutcome::kFailed, st};
  return SaveResult{};
}

}  // namespace

SaveResult SaveConfiguration(const std::string& config_file_name, const ChoiceTexts& texts,
                             ConfigRecord* cfg, FileSystem& fs, const DateClock& clock) {
  // No name names no file: it cannot be created, like a name in a missing
  // directory (an empty name given on the command line gets here).
  if (config_file_name.empty()) {
    return SaveResult{SaveOutcome::kCannotCreate, Status::Error(dos_error::kFileNotFound, "", "no file name")};
  }
  const std::string target = FollowLink(fs.Resolve(config_file_name));
  const std::string temp = SaveTempName(target);

  struct stat old_info {};
  const bool replacing = ::stat(target.c_str(), &old_info) == 0;
  // Only a file can take the record. A directory cannot be created as one,
  // and a device or a pipe of that name must never be renamed over.
  if (replacing && !S_ISREG(old_info.st_mode)) {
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

  std::unique_ptr<File> file;
  Status st = fs.Open(temp, OpenMode::kCreate, &file);
  if (!st.ok()) {
    if (!replacing || st.code() != dos_error::kAccessDenied) return SaveResult{SaveOutcome::kCannotCreate, st};
    SaveResult in_place = SaveInPlace(target, bytes, fs);
    if (in_place.outcome != SaveOutcome::kCannotCreate) *cfg = next;
    return in_place;
  }
  *cfg = next;

  // The new file takes the old one's place with its owner, group and
  // rights, so the nodes of a board that share the file by group still read
  // it after the save; an owner or group the sysop may not give it stays
  // the sysop's.
  if (replacing) {
    if (::chown(temp.c_str(), old_info.st_uid, old_info.st_gid) != 0) {
      (void)::chown(temp.c_str(), static_cast<uid_t>(-1), old_info.st_gid);
    }
    (void)::chmod(temp.c_str(), old_info.st_mode & 07777);
  }

  auto fail = [&](Status why) {
    file.reset();
    (void)fs.Unlink(temp);
    return SaveResult{SaveOutcome::kFailed, std::move(why)};
  };
  st = file->Write(bytes.data(), bytes.size());
  if (!st.ok()) return fail(st);
  st = file->Sync();
  if (!st.ok()) return fail(st);
  st = file->Close();
  if (!st.ok()) return fail(st);
  st = fs.Rename(temp, target);
  if (!st.ok()) return fail(st);
  // The rename is what makes the save; losing it to a crash would bring the
  // old configuration back, which is no harm, so a failed directory flush is
  // not worth a report.
  (void)fs.SyncDirectoryOf(target);
  return SaveResult{};
}

}  // namespace tkw::setup
