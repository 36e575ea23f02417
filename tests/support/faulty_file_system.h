// The file-system seam's fake: a file system that fails on purpose at the
// k-th operation, and a run repeated with each of its operations failing in
// turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/filesystem.h"

namespace tkw {

// A file system that passes every call to another one and fails on purpose:
// operation number FailAt (counting from 1 over every call on the file
// system and on the files it opened) fails with a disk error instead of being
// performed; with crash set, every operation after it fails as well, as if
// the machine had stopped there. Tests prove with it that a failure at any
// step leaves the files sound.
class FaultyFileSystem : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(FileSystem& base) : FileSystemWrapper(base) {}
  // 0 fails nothing. With short_write, a write that is the one to fail
  // first writes the first half of its bytes, as a disk that fills or a
  // machine that stops in the middle of it would.
  void FailAt(long op, bool crash, bool short_write = false) {
    fail_at_ = op;
    crash_ = crash;
    short_write_ = short_write;
  }
  bool short_write() const { return short_write_; }
  long operations() const { return count_; }
  bool failed() const { return failed_; }
  // Whether it failed in crash mode, so nothing after the failure was done.
  bool crashed() const { return failed_ && crash_; }

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  Status SyncDirectoryOf(const std::string& path) override;
  Status SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override;
  Status SetMode(const std::string& path, std::uint32_t mode) override;
  // Stat, CanEnterDirectory, Resolve and FollowLinks only look: they change
  // nothing on disk, so they are passed on uncounted and never made to fail.

  // Counts one operation; an error when it is the one to fail (or after it,
  // in crash mode). Used by the files this file system opens. *first, when
  // given, tells whether this is the failing operation itself.
  Status Step(const std::string& path, const char* what, bool* first = nullptr);

 private:
  long fail_at_ = 0;
  bool crash_ = false;
  bool short_write_ = false;
  long count_ = 0;
  bool failed_ = false;
};

}  // namespace tkw

namespace tkw::testing {

// Runs run once on a counting file system to learn how many file operations
// it takes, then once for every k of them with operation k failing: first as
// a lone failure, then as a crash (every operation from k on fails). run sets
// up its files afresh each time and checks what it left. Returns the count
// of the clean run.
inline long RunFailingEachOperation(const std::function<void(FaultyFileSystem&)>& run) {
  long total = 0;
  {
    FaultyFileSystem counting(RealFileSystem());
    run(counting);
    total = counting.operations();
  }
  for (bool crash : {false, true}) {
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + (crash ? " (crash)" : ""));
      FaultyFileSystem faulty(RealFileSystem());
      faulty.FailAt(k, crash);
      run(faulty);
    }
  }
  return total;
}

}  // namespace tkw::testing
