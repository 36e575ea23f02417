// The file system as the shared records see it: a small interface over open,
// read, write, seek, sync, truncate, lock, rename, unlink and the status,
// owner and rights of a path, so that every writer of the board's files can
// be run against a file system that fails on purpose.
//
// Paths handed to a FileSystem are DOS paths as the configuration holds them;
// the real file system resolves them with ResolvePath (fileio.h), so '\'
// separates directories and a name is found ignoring letter case.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/fileio.h"

namespace tkw {

enum class OpenMode {
  kRead,             // existing file, read only
  kReadWrite,        // existing file, read and write
  kReadWriteCreate,  // read and write, created empty when missing
  kCreate,           // write only, created or emptied
  kCreateExclusive,  // read and write, created; fails with code 5 when it exists
  kAppend,           // write only at the end; created when missing
  // Existing regular file, read only. The open never waits (a FIFO with no
  // writer would hold it for ever); a directory, device or pipe is refused
  // with code 5.
  kReadRegular,
  // Existing file that is no regular one (a device, a pipe), write only. A
  // pipe is waited on for a reader for a few seconds at most, then refused
  // with code 5: a pipe nobody reads would hold the run for ever.
  kWriteDevice,
  // A new file only this process's user may read or write (0600 from the
  // start), created; fails with code 5 when the name exists in any form,
  // a link included. For texts that are a caller's and nobody else's.
  kCreatePrivate,
  // Such a private file, read only: a regular file (never through a link)
  // of this process's user (any user's, for root) that no one else may read
  // or write. Anything else is refused with code 5.
  kReadPrivate,
  // A lock file: created when missing with the rights of the owner and the
  // group only (0660, less what the umask takes), so that no other local
  // user can open it and hold its lock; opened for reading alone when this
  // user may only read it (a lock needs no more). A link at the name is
  // refused, never followed.
  kLockFile,
};

// The two kinds of advisory lock (flock): any number of readers share one,
// a writer holds the other alone.
enum class LockKind { kShared, kExclusive };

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
  // Takes the file's advisory lock of the given kind (flock), waiting on the
  // lock itself until `until` at most: the kernel hands it over the moment
  // its holder lets go. A time already past makes it one try. *locked tells
  // whether this process holds it now; a program told to end (RequestEnd)
  // stops waiting with EINTR's error. The lock goes with Close. Callers wait
  // through LockWithin (below), always bounded.
  virtual Status Lock(LockKind kind, std::chrono::steady_clock::time_point until, bool* locked) = 0;
  // Whether the open file is still the one that the path names now (another
  // writer may have renamed a new file over it while we waited for the lock).
  virtual Status StillAt(const std::string& path, bool* same) = 0;
  // Closes the file; later operations fail with code 103. Closing twice is
  // harmless. The destructor closes too, without a report.
  virtual Status Close() = 0;
  // Reads exactly n bytes; fewer is a disk read error (code 100) on path.
  Status ReadExact(void* buf, std::size_t n, const std::string& path);
  Status ReadExactAt(std::uint64_t offset, void* buf, std::size_t n, const std::string& path);
  // Reads from where the file stands to its end, appending to bytes. The
  // read stops once bytes holds more than most, so a file that keeps growing
  // cannot fill the memory; the caller tells that from the size.
  Status ReadToEnd(std::string* bytes, std::uint64_t most = UINT64_MAX);
};

// What a path names, as stat(2) tells it (links followed).
enum class FileKind {
  kMissing,    // nothing of that name (or a path through a missing directory)
  kRegular,
  kDirectory,
  kOther,      // a device, a pipe, a socket
};

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;  // user id
  std::uint32_t group = 0;  // group id
  std::uint32_t mode = 0;   // the permission bits (07777)
  // Which file it is: two names of one file have the same device and inode.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The last change of the file's bytes, in nanoseconds since 1970.
  std::int64_t modified_ns = 0;
};

// SetOwner's "leave it as it is" for the user or the group.
inline constexpr std::uint32_t kKeepId = 0xFFFFFFFFu;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Unlink(const std::string& path) = 0;
  // Flushes the directory that holds path, so a rename in it is durable.
  virtual Status SyncDirectoryOf(const std::string& path) = 0;
  // The names in a directory (without "." and ".."), in no set order.
  virtual Status ListDirectory(const std::string& dir, std::vector<std::string>* names) = 0;
  // What the path names. A missing file is no error: its kind is kMissing.
  virtual Status Stat(const std::string& path, FileInfo* info) = 0;
  // True when the path names a directory this process may enter (search
  // permission), so that the files in it can be opened by name.
  virtual bool CanEnterDirectory(const std::string& path) = 0;
  // The owner and group of a file (kKeepId keeps one of them), and its
  // permission bits. Neither follows a symbolic link: they are given to new
  // files made beside a target, and a name that someone else has swapped for
  // a link meanwhile must not hand them to the file behind it.
  virtual Status SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) = 0;
  virtual Status SetMode(const std::string& path, std::uint32_t mode) = 0;
  // The DOS path as this file system names it: the real one gives the
  // resolved native path (ResolvePath).
  virtual std::string Resolve(const std::string& path) = 0;
  // The resolved path of the file that path's symbolic links lead to; the
  // resolved path itself when it is no link (or a link that leads nowhere
  // readable). A link is followed only where the kernel's own rule for links
  // in shared directories would follow it: in a directory that others than
  // its owner may write, only a link made by this process's user or by the
  // directory's owner. Anyone else's link there may have been planted to
  // make a writer (a nightly run as root) replace a file it leads to: it is
  // refused with code 5 naming the link, and *target is left empty.
  virtual Status FollowLinks(const std::string& path, std::string* target) = 0;

  // True when the path names an existing regular file.
  bool Exists(const std::string& path);
};

// Passes every call to another file system. Test doubles derive from it and
// override only what they change.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return target_.Open(path, mode, file);
  }
  Status Rename(const std::string& from, const std::string& to) override { return target_.Rename(from, to); }
  Status Unlink(const std::string& path) override { return target_.Unlink(path); }
  Status SyncDirectoryOf(const std::string& path) override { return target_.SyncDirectoryOf(path); }
  Status ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    return target_.ListDirectory(dir, names);
  }
  Status Stat(const std::string& path, FileInfo* info) override { return target_.Stat(path, info); }
  bool CanEnterDirectory(const std::string& path) override { return target_.CanEnterDirectory(path); }
  Status SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override {
    return target_.SetOwner(path, owner, group);
  }
  Status SetMode(const std::string& path, std::uint32_t mode) override { return target_.SetMode(path, mode); }
  std::string Resolve(const std::string& path) override { return target_.Resolve(path); }
  Status FollowLinks(const std::string& path, std::string* target) override {
    return target_.FollowLinks(path, target);
  }

 private:
  FileSystem& target_;
};

// Passes every call to another open file; the files of test doubles derive
// from it.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override { return target_->Read(buf, n, got); }
  Status ReadAt(std::uint64_t offset, void* buf, std::size_t n, std::size_t* got) override {
    return target_->ReadAt(offset, buf, n, got);
  }
  Status Write(const void* buf, std::size_t n) override { return target_->Write(buf, n); }
  Status Seek(std::uint64_t offset) override { return target_->Seek(offset); }
  Status Size(std::uint64_t* size) override { return target_->Size(size); }
  Status Truncate(std::uint64_t size) override { return target_->Truncate(size); }
  Status Sync() override { return target_->Sync(); }
  Status Lock(LockKind kind, std::chrono::steady_clock::time_point until, bool* locked) override {
    return target_->Lock(kind, until, locked);
  }
  Status StillAt(const std::string& path, bool* same) override { return target_->StillAt(path, same); }
  Status Close() override { return target_->Close(); }

 private:
  std::unique_ptr<File> target_;
};

// How long a writer of the data file waits for another's lock: a store or a
// whole nightly run takes well under a second, so a holder that keeps it this
// long is stuck (stopped, or blocked on a pipe) and waiting on helps nobody.
inline constexpr std::chrono::milliseconds kLockWait{30'000};

// Takes the file's lock (exclusive unless told), waiting at most `most` for
// another holder to let go (while_busy, when given, runs once as the wait
// begins, so a caller can be told). The wait is on the lock itself, not in
// naps between tries, so many writers that meet each get it as soon as the
// one before lets go. A wait that runs out is code 5 naming the file, with
// *timed_out set; a program told to end (RequestEnd of common/process.h)
// stops waiting at once with EINTR's error.
Status LockWithin(File& file, const std::string& path, std::chrono::milliseconds most,
                  const std::function<void()>& while_busy = {}, bool* timed_out = nullptr,
                  LockKind kind = LockKind::kExclusive);

// The largest header template or include file that is read. Header templates
// are a few kilobytes; a file far beyond this is a mistake of the sysop's (a
// disk image, a sparse file) that would fill the disk or the memory.
inline constexpr std::uint64_t kLargestShownFile = 4 * 1024 * 1024;

// The largest drop file or list file (the twit list, the bad words) that is
// read. A drop file is a few dozen short lines and a twit list of every
// caller a board ever had is a few hundred kilobytes; anything beyond this
// is no such file, and reading it would only fill the memory.
inline constexpr std::uint64_t kLargestListFile = 1024 * 1024;

// Opens a file that is read whole: a regular file of at most `most` bytes,
// opened without waiting (a FIFO named here would hold the run for ever).
// Anything else is code 5 with the cause, `what` saying which kind of file
// the bound is for ("a header or include file").
Status OpenBoundedFile(FileSystem& fs, const std::string& path, std::uint64_t most, std::string_view what,
                       std::unique_ptr<File>* file);

// Reads such a file whole, as OpenBoundedFile admits it, in pieces: nothing
// is set aside for the size the file claims, and the read stops at the
// bound even when the file grows meanwhile.
Status ReadBoundedFile(FileSystem& fs, const std::string& path, std::uint64_t most, std::string_view what,
                       std::string* bytes);

// A file that is read whole to be shown, copied or included (a header
// template, an include file): bounded by kLargestShownFile.
Status OpenShownFile(FileSystem& fs, const std::string& path, std::unique_ptr<File>* file);
Status ReadShownFile(FileSystem& fs, const std::string& path, std::string* bytes);

// Reads a drop file or a list file the DOS way (SplitTextLines,
// common/text.h): lines end in CR LF or LF alone, a Ctrl-Z byte ends the
// file, a last line without an end still counts. Bytes are kept as they are
// (CP437). The file is read as a bounded file of kLargestListFile bytes.
Status ReadTextLines(FileSystem& fs, const std::string& dos_path, std::vector<std::string>* lines);

// Reads a whole file as bytes.
Status ReadWholeFile(FileSystem& fs, const std::string& dos_path, std::string* bytes);

// The POSIX file system of the running process. Each program's main makes
// it once and hands it down; nothing below main asks for it.
FileSystem& RealFileSystem();

// The process's standard output as a File (not closed by Close): the
// generator writes the plain-text display there when its name is empty.
std::unique_ptr<File> StandardOutputFile();

}  // namespace tkw
