#include "common/filesystem.h"
#include "common/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "common/process.h"

namespace tkw {
namespace {
constexpr long kPipeNapNs = 20'000'000;  // 20 ms between looks for a pipe's reader
constexpr int kPipeReaderTries = 250;     // naps of kPipeNapNs: five seconds for a pipe's reader to come
constexpr int kPipeStallMs = 5'000;       // and as long for it to take the next byte
// A thread blocked in flock is woken this often by a timer of its own, to
// see the end of its bound or a request to end that came just before it
// blocked. The lock itself is handed over by the kernel at once, whatever
// this interval.
constexpr long kLockLookNs = 250'000'000;

// The signal of the lock-wait timers: a real-time one no other part of the
// programs uses. Its handler does nothing; it is installed without
// SA_RESTART, so that it makes a blocked flock return.
int LockTimerSignal() { return SIGRTMIN + 3; }

void NoteLockTimer(int) {}

void InstallLockTimerHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = NoteLockTimer;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(LockTimerSignal(), &sa, nullptr);
  });
}

// Blocks in flock until the lock is taken, `until` passes or the program is
// to end. A per-thread timer interrupts the blocked call every kLockLookNs;
// once the wait is over, the timer is deleted and a signal of it still
// pending is taken, so that it interrupts nothing else.
int BlockingFlock(int fd, int op, std::chrono::steady_clock::time_point until, bool* locked) {
  InstallLockTimerHandler();
  const int sig = LockTimerSignal();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &before);

  struct sigevent ev {};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = sig;
  ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer{};
  const bool timed = ::timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0;

  int err = 0;
  for (;;) {
    if (EndRequested()) {
      err = EINTR;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    if (timed) {
      // Woken at the bound, or at the next look before it; the interval
      // keeps a signal that came before the flock from being the last.
      const long left = static_cast<long>(std::min<std::int64_t>(
          kLockLookNs, std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count()));
      struct itimerspec next {};
      next.it_value.tv_nsec = std::max(left, 1'000'000L);
      next.it_interval.tv_nsec = kLockLookNs;
      ::timer_settime(timer, 0, &next, nullptr);
    }
    if (!timed) {
      // No timer to be had (a resource limit): one try per interval.
      if (::flock(fd, op | LOCK_NB) == 0) {
        *locked = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        err = errno;
        break;
      }
      const timespec nap{0, kLockLookNs / 10};
      ::nanosleep(&nap, nullptr);
      continue;
    }
    if (::flock(fd, op) == 0) {
      *locked = true;
      break;
    }
    if (errno != EINTR) {
      err = errno;
      break;
    }
  }

  if (timed) {
    ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::timer_delete(timer);
    const timespec none{0, 0};
    while (::sigtimedwait(&only, nullptr, &none) == sig) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return err;
}
}  // namespace

Status File::ReadExact(void* buf, std::size_t n, const std::string& path) {
  std::size_t got = 0;
  Status s = Read(buf, n, &got);
  if (!s.ok()) return s;
  if (got != n) return Status::Error(dos_error::kDiskReadError, path, "unexpected end of file");
  return Status::Ok();
}

Status File::ReadAt(std::uint64_t offset, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  Status s = Seek(offset);
  return s.ok() ? Read(buf, n, got) : s;
}

Status File::ReadExactAt(std::uint64_t offset, void* buf, std::size_t n, const std::string& path) {
  std::size_t got = 0;
  Status s = ReadAt(offset, buf, n, &got);
  if (!s.ok()) return s;
  if (got != n) return Status::Error(dos_error::kDiskReadError, path, "unexpected end of file");
  return Status::Ok();
}

Status File::ReadToEnd(std::string* bytes, std::uint64_t most) {
  char buf[8192];
  for (;;) {
    std::size_t got = 0;
    Status s = Read(buf, sizeof buf, &got);
    if (!s.ok()) return s;
    if (got == 0) return Status::Ok();
    bytes->append(buf, got);
    if (bytes->size() > most) return Status::Ok();
  }
}

namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path, bool owned, bool device = false)
      : fd_(fd), path_(std::move(path)), owned_(owned), device_(device) {}
  ~PosixFile() override {
    if (fd_ >= 0 && owned_) ::close(fd_);
  }

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return NotOpen();
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      // A pipe or a device may make the read wait; a program told to end
      // does not start another.
      if (EndRequested()) return Fail(EINTR);
      const ssize_t r = ::read(fd_, p + *got, n - *got);
      if (r < 0) {
        if (errno == EINTR && !EndRequested()) continue;
        return Fail(errno);
      }
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return NotOpen();
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      const ssize_t r = ::pread(fd_, p + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR && !EndRequested()) continue;
        return Fail(errno);
      }
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return Status::Ok();
  }

  Status Write(const void* buf, std::size_t n) override {
    if (fd_ < 0) return NotOpen();
    // A pipe or device is written without blocking, and a reader that takes
    // nothing for as long as its open may wait for one ends the write.
    const int err = WriteAllToDescriptor(
        fd_, std::string_view(static_cast<const char*>(buf), n),
        {.stop_when_end_requested = true, .wait_when_full = device_, .stall_limit_ms = device_ ? kPipeStallMs : -1});
    if (err == kWroteNothing) return Status::Error(dos_error::kDiskWriteError, path_, "short write");
    if (err == ETIMEDOUT && device_) {
      return Status::Error(dos_error::kDiskWriteError, path_,
                           "nothing read from it for " + std::to_string(kPipeStallMs / 1000) +
                               " seconds (a pipe or device that nobody reads)");
    }
    return err == 0 ? Status::Ok() : Fail(err);
  }

  Status Seek(std::uint64_t offset) override {
    if (fd_ < 0) return NotOpen();
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(errno);
    return Status::Ok();
  }

  Status Size(std::uint64_t* size) override {
    if (fd_ < 0) return NotOpen();
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail(errno);
    *size = static_cast<std::uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size) override {
    if (fd_ < 0) return NotOpen();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail(errno);
    return Status::Ok();
  }

  Status Sync() override {
    if (fd_ < 0) return NotOpen();
    if (!owned_) return Status::Ok();  // standard output: nothing to flush to disk
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
    return Status::Ok();
  }

  Status Lock(LockKind kind, std::chrono::steady_clock::time_point until, bool* locked) override {
    *locked = false;
    if (fd_ < 0) return NotOpen();
    const int op = kind == LockKind::kShared ? LOCK_SH : LOCK_EX;
    for (;;) {
      if (::flock(fd_, op | LOCK_NB) == 0) {
        *locked = true;
        return Status::Ok();
      }
      if (errno == EWOULDBLOCK) break;
      if (errno != EINTR) return Fail(errno);
      if (EndRequested()) return Fail(EINTR);
    }
    if (std::chrono::steady_clock::now() >= until) return Status::Ok();
    const int err = BlockingFlock(fd_, op, until, locked);
    return err == 0 ? Status::Ok() : Fail(err);
  }

  Status StillAt(const std::string& path, bool* same) override {
    if (fd_ < 0) return NotOpen();
    const int err = DescriptorStillAt(fd_, ResolvePath(path), /*follow_links=*/true, same);
    return err == 0 ? Status::Ok() : StatusOfFailedCall(err, path);
  }

  Status Close() override {
    if (fd_ < 0) return Status::Ok();
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0 && errno != EINTR) return Fail(errno);
    return Status::Ok();
  }

 private:
  Status NotOpen() const { return Status::Error(dos_error::kFileNotOpen, path_, "file not open"); }
  Status Fail(int err) const { return StatusOfFailedCall(err, path_); }

  int fd_;
  std::string path_;
  bool owned_;
  bool device_;  // a pipe or device opened with kWriteDevice: non-blocking, bounded writes
};

class PosixFileSystem : public FileSystem {
 public:
  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kReadWriteCreate:
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::kCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case OpenMode::kCreateExclusive:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case OpenMode::kAppend:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
      case OpenMode::kReadRegular:
        flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
        break;
      case OpenMode::kWriteDevice:
        flags |= O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY;
        break;
      case OpenMode::kCreatePrivate:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::kReadPrivate:
        flags |= O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        break;
      case OpenMode::kLockFile:
        flags |= O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY;
        break;
    }
    const mode_t rights = mode == OpenMode::kCreatePrivate ? 0600 : mode == OpenMode::kLockFile ? 0660 : 0666;
    const std::string native = ResolvePath(path);
    if (native.empty()) return Status::Error(dos_error::kFileNotFound, path, "empty file name");
    int fd;
    int tries = 0;
    for (;;) {
      fd = ::open(native.c_str(), flags, rights);
      if (fd >= 0 || EndRequested()) break;
      if (errno == EINTR) continue;
      // A lock file this user may only read still takes a lock.
      if (mode == OpenMode::kLockFile && errno == EACCES && (flags & O_RDWR) != 0) {
        flags = (flags & ~(O_RDWR | O_CREAT)) | O_RDONLY;
        continue;
      }
      // A pipe with no reader yet: one that comes within the wait (a BBS
      // streaming the file on) is served, and nobody holds the run for ever.
      if (errno != ENXIO || mode != OpenMode::kWriteDevice || ++tries > kPipeReaderTries) break;
      const timespec nap{0, kPipeNapNs};
      ::nanosleep(&nap, nullptr);
    }
    if (fd < 0 && errno == ENXIO && mode == OpenMode::kWriteDevice) {
      return Status::Error(dos_error::kAccessDenied, path, "a pipe that nobody reads");
    }
    if (fd < 0 && errno == ELOOP && (mode == OpenMode::kReadPrivate || mode == OpenMode::kCreatePrivate)) {
      return Status::Error(dos_error::kAccessDenied, path, "a symbolic link, not a private file");
    }
    if (fd < 0) return StatusOfFailedCall(errno, path);
    // A directory opens for reading on Linux; under DOS it was no file.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Status::Error(dos_error::kAccessDenied, path, "is a directory");
    }
    const bool regular_only = mode == OpenMode::kReadRegular || mode == OpenMode::kReadPrivate || mode == OpenMode::kLockFile;
    if (regular_only && (!known || !S_ISREG(st.st_mode))) {
      ::close(fd);
      return Status::Error(dos_error::kAccessDenied, path, "not a regular file (a device, pipe or socket)");
    }
    if (mode == OpenMode::kReadPrivate &&
        ((st.st_uid != ::geteuid() && ::geteuid() != 0) || (st.st_mode & 077) != 0)) {
      ::close(fd);
      return Status::Error(dos_error::kAccessDenied, path, "not a private file of this user's");
    }
    if (regular_only) {
      // Only the open was not to wait. Reads of a regular file never wait
      // anyway, and the flag goes so that nothing later mistakes a slow disk
      // for an empty file. A pipe or device keeps it: its writes wait for
      // room themselves, and only so long (PosixFile::Write).
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return StatusOfFailedCall(err, path);
      }
    }
    *file = std::make_unique<PosixFile>(fd, path, true, mode == OpenMode::kWriteDevice);
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) return StatusOfFailedCall(errno, to);
    return Status::Ok();
  }

  Status Unlink(const std::string& path) override {
    if (::unlink(ResolvePath(path).c_str()) != 0) return StatusOfFailedCall(errno, path);
    return Status::Ok();
  }

  Status SyncDirectoryOf(const std::string& path) override {
    const std::string native = ResolvePath(path);
    const std::string dir = NativeDirectoryOf(native);
    // A report names the directory as the sysop would find it, not "."
    // for the current one, and says what was being done in it.
    auto fail = [&](int err) {
      std::string named = dir;
      if (named.empty() || named[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) named = dir == "." ? cwd : std::string(cwd) + "/" + dir;
      }
      const Status s = StatusOfFailedCall(err, named);
      return Status::Error(s.code(), named, s.cause() + " (flushing the directory after writing " + path + ")");
    };
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    const int r = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename is then as
    // durable as they make it.
    if (r != 0 && err != EINVAL && err != EROFS) return fail(err);
    return Status::Ok();
  }

  Status ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    names->clear();
    const std::string native = dir.empty() ? std::string(".") : ResolvePath(dir);
    DIR* d = ::opendir(native.c_str());
    if (d == nullptr) return StatusOfFailedCall(errno, dir);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    const int err = errno;
    ::closedir(d);
    return err == 0 ? Status::Ok() : StatusOfFailedCall(err, dir);
  }

  Status Stat(const std::string& path, FileInfo* info) override {
    *info = FileInfo{};
    const std::string native = ResolvePath(path);
    if (native.empty()) return Status::Ok();
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
      return StatusOfFailedCall(errno, path);
    }
    info->kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
                 : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                       : FileKind::kOther;
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->owner = static_cast<std::uint32_t>(st.st_uid);
    info->group = static_cast<std::uint32_t>(st.st_gid);
    info->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    info->device = static_cast<std::uint64_t>(st.st_dev);
    info->inode = static_cast<std::uint64_t>(st.st_ino);
    info->modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return Status::Ok();
  }

  bool CanEnterDirectory(const std::string& path) override {
    const std::string native = ResolvePath(path);
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
  }

  Status SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override {
    if (::lchown(ResolvePath(path).c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
      return StatusOfFailedCall(errno, path);
    }
    return Status::Ok();
  }

  Status SetMode(const std::string& path, std::uint32_t mode) override {
    // chmod has no form that leaves a link alone: the rights go through a
    // descriptor of the name itself, and a link there is refused (ELOOP).
    const int fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return StatusOfFailedCall(errno, path);
    const int r = ::fchmod(fd, static_cast<mode_t>(mode & 07777));
    const int err = errno;
    ::close(fd);
    if (r != 0) return StatusOfFailedCall(err, path);
    return Status::Ok();
  }

  std::string Resolve(const std::string& path) override { return ResolvePath(path); }

  Status FollowLinks(const std::string& path, std::string* target) override {
    target->clear();
    std::string at = ResolvePath(path);
    // As many hops as the kernel itself follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
      if (at.empty()) break;
      // The link is looked at and read through one descriptor, so that its
      // owner and its text belong to the same link even if someone swaps it.
      const int fd = ::open(at.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) break;
      struct stat st;
      if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
        ::close(fd);
        break;
      }
      std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
      const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
      ::close(fd);
      if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) break;
      text.resize(static_cast<std::size_t>(n));
      if (Status s = MayFollow(at, st, text); !s.ok()) return s;
      if (text[0] != '/') {
        const auto slash = at.find_last_of('/');
        if (slash != std::string::npos) text = at.substr(0, slash + 1) + text;
      }
      at = std::move(text);
    }
    *target = std::move(at);
    return Status::Ok();
  }

 private:
  // The kernel's rule for links in shared directories, for every directory
  // that others may write and not only sticky ones: there the link counts
  // only when its owner is the one following it or the directory's owner.
  static Status MayFollow(const std::string& link, const struct stat& link_st, const std::string& text) {
    struct stat dir;
    if (::stat(NativeDirectoryOf(link).c_str(), &dir) != 0) return StatusOfFailedCall(errno, link);
    const bool shared = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!shared || link_st.st_uid == ::geteuid() || link_st.st_uid == dir.st_uid) return Status::Ok();
    std::string who = "user " + std::to_string(link_st.st_uid);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[1024];
    if (::getpwuid_r(link_st.st_uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
      who += " (" + std::string(found->pw_name) + ")";
    }
    return Status::Error(dos_error::kAccessDenied, link,
                         "a symbolic link to " + text + " made by " + who +
                             " in a directory others may write: not followed");
  }
};

}  // namespace

namespace {

std::string Megabytes(std::uint64_t bytes) {
  return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MB" : std::to_string(bytes) + " bytes";
}

constexpr std::string_view kShownFiles = "a header or include file";

}  // namespace

Status OpenBoundedFile(FileSystem& fs, const std::string& path, std::uint64_t most, std::string_view what,
                       std::unique_ptr<File>* file) {
  std::unique_ptr<File> f;
  Status s = fs.Open(path, OpenMode::kReadRegular, &f);
  if (!s.ok()) return s;
  std::uint64_t size = 0;
  s = f->Size(&size);
  if (!s.ok()) return s;
  if (size > most) {
    return Status::Error(dos_error::kAccessDenied, path,
                         std::to_string(size) + " bytes, more than the " + Megabytes(most) + " " + std::string(what) +
                             " may have");
  }
  *file = std::move(f);
  return Status::Ok();
}

Status ReadBoundedFile(FileSystem& fs, const std::string& path, std::uint64_t most, std::string_view what,
                       std::string* bytes) {
  std::unique_ptr<File> file;
  Status s = OpenBoundedFile(fs, path, most, what, &file);
  if (!s.ok()) return s;
  std::string out;
  s = file->ReadToEnd(&out, most);
  if (!s.ok()) return s;
  // The bound holds for what was read, not only for the size seen at the
  // open: a file that grew meanwhile is refused all the same.
  if (out.size() > most) {
    return Status::Error(dos_error::kAccessDenied, path,
                         "grew beyond the " + Megabytes(most) + " " + std::string(what) + " may have");
  }
  s = file->Close();
  if (!s.ok()) return s;
  *bytes = std::move(out);
  return Status::Ok();
}

Status OpenShownFile(FileSystem& fs, const std::string& path, std::unique_ptr<File>* file) {
  return OpenBoundedFile(fs, path, kLargestShownFile, kShownFiles, file);
}

Status ReadShownFile(FileSystem& fs, const std::string& path, std::string* bytes) {
  return ReadBoundedFile(fs, path, kLargestShownFile, kShownFiles, bytes);
}

Status LockWithin(File& file, const std::string& path, std::chrono::milliseconds most,
                  const std::function<void()>& while_busy, bool* timed_out, LockKind kind) {
  if (timed_out != nullptr) *timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + most;
  bool locked = false;
  Status s = file.Lock(kind, {}, &locked);
  if (!s.ok() || locked) return s;
  if (EndRequested()) return StatusOfFailedCall(EINTR, path);
  if (most.count() > 0) {
    if (while_busy) while_busy();
    s = file.Lock(kind, deadline, &locked);
    if (!s.ok() || locked) return s;
  }
  if (EndRequested()) return StatusOfFailedCall(EINTR, path);
  if (timed_out != nullptr) *timed_out = true;
  // What is left of a bound a caller has begun to wait is a hair under it:
  // the report gives the bound in whole seconds, rounded up.
  const auto seconds = (most.count() + 999) / 1000;
  return Status::Error(dos_error::kAccessDenied, path,
                       "locked by another program (the nightly run, or a door storing a bulletin) for " +
                           std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"));
}

bool FileSystem::Exists(const std::string& path) {
  FileInfo info;
  return Stat(path, &info).ok() && info.kind == FileKind::kRegular;
}

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

std::unique_ptr<File> StandardOutputFile() { return std::make_unique<PosixFile>(1, "standard output", false); }

}  // namespace tkw
