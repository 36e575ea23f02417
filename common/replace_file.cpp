#include "common/replace_file.h"

namespace tkw {

std::string ReplacementName(const std::string& native_target) { return native_target + ".tmp"; }

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::Abandon() {
  if (file_ == nullptr) return;
  (void)file_->Close();
  file_.reset();
  if (!renamed_) (void)fs_.Unlink(temp_);
}

Status FileReplacement::Begin(const std::string& path) {
  Abandon();
  path_ = path;
  created_ = renamed_ = false;
  found_ = FileKind::kMissing;
  Status s = fs_.FollowLinks(path, &target_);
  if (!s.ok()) return s;
  if (target_.empty()) return Status::Error(dos_error::kFileNotFound, path, "empty file name");
  temp_ = ReplacementName(target_);

  FileInfo old;
  s = fs_.Stat(target_, &old);
  if (!s.ok()) return s;
  found_ = old.kind;
  if (old.kind != FileKind::kMissing && old.kind != FileKind::kRegular) {
    return Status::Error(dos_error::kAccessDenied, path, "not a regular file");
  }
  // A new file of a run that died is in the way of the exclusive create,
  // which in turn never follows a link or opens a pipe someone put there.
  FileInfo leftover;
  if (fs_.Stat(temp_, &leftover).ok() && leftover.kind != FileKind::kMissing) (void)fs_.Unlink(temp_);
  s = fs_.Open(temp_, OpenMode::kCreateExclusive, &file_);
  if (!s.ok()) return s;
  created_ = true;
  if (old.kind != FileKind::kRegular) return Status::Ok();

  FileInfo fresh;
  s = fs_.Stat(temp_, &fresh);
  if (s.ok() && (fresh.owner != old.owner || fresh.group != old.group)) {
    // Only root gives a file away; a member of the old file's group can
    // still give it that group. Owner and group first: a change of owner
    // clears set-id bits that the rights below put back.
    if (!fs_.SetOwner(temp_, old.owner, old.group).ok() && fresh.group != old.group) {
      (void)fs_.SetOwner(temp_, kKeepId, old.group);
    }
  }
  if (s.ok() && fresh.mode != old.mode) s = fs_.SetMode(temp_, old.mode);
  if (!s.ok()) {
    Abandon();
    return s;
  }
  return Status::Ok();
}

Status FileReplacement::Commit(std::unique_ptr<File>* keep) {
  if (file_ == nullptr) return Status::Error(dos_error::kFileNotOpen, path_, "no new file to put in place");
  Status s = file_->Sync();
  if (s.ok() && keep == nullptr) s = file_->Close();
  if (s.ok()) s = fs_.Rename(temp_, target_);
  if (!s.ok()) {
    Abandon();
    return s;
  }
  renamed_ = true;
  if (keep != nullptr) {
    *keep = std::move(file_);
  } else {
    file_.reset();
  }
  return fs_.SyncDirectoryOf(target_);
}

Status ReplaceFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  FileReplacement replacement(fs);
  Status s = replacement.Begin(path);
  if (s.ok()) s = replacement.file().Write(bytes.data(), bytes.size());
  if (s.ok()) s = replacement.Commit();
  return s;
}

}  // namespace tkw
