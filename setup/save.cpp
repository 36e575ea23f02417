#include "setup/save.h"

#include <sys/stat.h>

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

}  // namespace

SaveResult SaveConfiguration(const std::string& config_file_name, const ChoiceTexts& texts,
                             ConfigRecord* cfg, FileSystem& fs, const DateClock& clock) {
  const std::string target = FollowLink(fs.Resolve(config_file_name));
  const std::string temp = SaveTempName(target);

  std::unique_ptr<File> file;
  Status st = fs.Open(temp, OpenMode::kCreate, &file);
  if (!st.ok()) return SaveResult{SaveOutcome::kCannotCreate, st};

  // A sysop who made the file private keeps it private after the save.
  struct stat old_info {};
  if (::stat(target.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)) {
    (void)::chmod(temp.c_str(), old_info.st_mode & 07777);
  }

  SetBooleansForSave(texts, cfg);
  cfg->LastSaveDay = TodayDayNumber(clock);

  ConfigBytes bytes{};
  EncodeConfig(*cfg, bytes);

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
