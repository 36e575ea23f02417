// The file system as the shared records see it: a small interface over open,
// read, write, seek, sync, truncate, lock, rename and unlink, so that the data
// file's writers can be run against a file system that fails on purpose.
//
// Paths handed to a FileSystem are DOS paths as the configuration holds them;
// the real file system resolves them with ResolvePath (fileio.h), so '\'
// separates directories and a name is found ignoring letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/fileio.h"

namespace tkw {

enum class OpenMode {
  kRead,             // existing file, read only
  kReadWrite,        // existing file, read and write
  kReadWriteCreate,  // read and write, created empty when missing
  kCreate,           // write only, created or emptied
  kCreateExclusive,  // read and write, created; fails with code 5 when it exists
  kAppend,           // write only at the end; created when missing
};

// An open file. Every operation reports its outcome; a short read is not an
// error here (got says how much came), a short write is (code 101).
class File {
 public:
  virtual ~File() = default;
  virtual Status Read(void* buf, std::size_t n, std::size_t* got) = 0;
  // Reads from an offset. The real file does it in one system call (pread);
  // a wrapper that does not override it seeks, then reads.
  virtual Status ReadAt(std::uint64_t offset, void* buf, std::size_t n, std::size_t* got);
  virtual Status Write(const void* buf, std::size_t n) = 0;
  virtual Status Seek(std::uint64_t offset) = 0;
  virtual Status Size(std::uint64_t* size) = 0;
  virtual Status Truncate(std::uint64_t size) = 0;
  virtual Status Sync() = 0;
  // The permission bits, so a file that replaces another can keep its rights
  // (a board whose nodes run as different users shares the file by group).
  virtual Status Mode(std::uint32_t* mode) = 0;
  virtual Status SetMode(std::uint32_t mode) = 0;
  // Waits until this process holds the exclusive advisory writer lock
  // (flock) of the file, or until the program is told to end (RequestEnd
  // of common/process.h; then EINTR's error). The lock goes with Close.
  virtual Status Lock() = 0;
  // Whether the open file is still the one that the path names now (another
  // writer may have renamed a new file over it while we waited for the lock).
  virtual Status StillAt(const std::string& path, bool* same) = 0;
  // Closes the file; later operations fail with code 103. Closing twice is
  // harmless. The destructor closes too, without a report.
  virtual Status Close() = 0;
  // Reads exactly n bytes; fewer is a disk read error (code 100) on path.
  Status ReadExact(void* buf, std::size_t n, const std::string& path);
  Status ReadExactAt(std::uint64_t offset, void* buf, std::size_t n, const std::string& path);
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Unlink(const std::string& path) = 0;
  // Flushes the directory that holds path, so a rename in it is durable.
  virtual Status SyncDirectoryOf(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // The DOS path as this file system names it: the real one gives the
  // resolved native path (ResolvePath).
  virtual std::string Resolve(const std::string& path) = 0;
};

// The POSIX file system of the running process.
FileSystem& RealFileSystem();

// The process's standard output as a File (not closed by Close): the
// generator writes the plain-text display there when its name is empty.
std::unique_ptr<File> StandardOutputFile();

// A file system that passes every call to another one and fails on purpose:
// operation number FailAt (counting from 1 over every call on the file
// system and on the files it opened) fails with a disk error instead of being
// performed; with crash set, every operation after it fails as well, as if
// the machine had stopped there. Tests prove with it that a failure at any
// step leaves the files sound.
class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base) : base_(base) {}
  // 0 fails nothing.
  void FailAt(long op, bool crash) {
    fail_at_ = op;
    crash_ = crash;
  }
  long operations() const { return count_; }
  bool failed() const { return failed_; }

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  Status SyncDirectoryOf(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::string Resolve(const std::string& path) override;

  // Counts one operation; an error when it is the one to fail (or after it,
  // in crash mode). Used by the files this file system opens.
  Status Step(const std::string& path, const char* what);

 private:
  FileSystem& base_;
  long fail_at_ = 0;
  bool crash_ = false;
  long count_ = 0;
  bool failed_ = false;
};

}  // namespace tkw
