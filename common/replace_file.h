// Replacing a whole file so that a failure or a crash at any moment leaves
// the old file or the new one, never a mix: the new bytes go to a file beside
// the target, are flushed to disk, and the new file is renamed over the old.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/filesystem.h"

namespace tkw {

// The name of the new file written beside a target (a native path) before it
// is renamed over it. A leftover of a run that died is removed by the next.
std::string ReplacementName(const std::string& native_target);

// One replacement of a file, from creating the new file to the rename.
//
// The target is the file that the path's symbolic links lead to, so a link
// stays a link and the shared file behind it gets the new bytes. The new file
// takes the old one's owner, group and rights before anything is written to
// it: a board whose nodes run as other users (or a nightly run as root) keeps
// them able to read and write it. An owner or group the running user may not
// give stays the runner's; rights that cannot be given are a failure, as a
// file more open than the old one would be.
//
// An uncommitted replacement is dropped (its new file closed and removed)
// by Abandon or the destructor; the target is never touched before Commit.
class FileReplacement {
 public:
  explicit FileReplacement(FileSystem& fs) : fs_(fs) {}
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the new file. A target that exists and is no regular file
  // (a directory, a device, a pipe) is refused with code 5: nothing may be
  // renamed over it.
  Status Begin(const std::string& path);
  // The new file, open for reading and writing; only between Begin and Commit.
  File& file() { return *file_; }
  // Whether Begin got as far as creating the new file (a failure before it
  // means the directory or the target refused).
  bool created() const { return created_; }
  // What Begin found at the target (links followed): kMissing for a file
  // yet to be made, kOther for the device or pipe it refused.
  FileKind found() const { return found_; }

  // Flushes the new file, closes it (or, with keep, hands it over still open,
  // with any lock on it held), renames it over the target and flushes the
  // directory. Once the rename is done the new file is the target whatever
  // follows: renamed() is true and keep is set even when the directory flush
  // then fails. That failure is reported all the same, since the rename might
  // not survive a crash.
  Status Commit(std::unique_ptr<File>* keep = nullptr);
  bool renamed() const { return renamed_; }

  // Closes and removes the new file, when there is one and it was not renamed.
  void Abandon();

 private:
  FileSystem& fs_;
  std::string path_;    // as the caller named it, for reports
  std::string target_;  // the file renamed over, links followed
  std::string temp_;
  std::unique_ptr<File> file_;
  FileKind found_ = FileKind::kMissing;
  bool created_ = false;
  bool renamed_ = false;
};

// Replaces the whole file at path with bytes, as FileReplacement does.
Status ReplaceFile(FileSystem& fs, const std::string& path, std::string_view bytes);

}  // namespace tkw
