// The in-use marker. Its mere presence kept other nodes out on DOS, where a
// node that crashed left it behind for the sysop to delete. Here the owner
// also holds an advisory lock on it for the whole run: the kernel drops the
// lock when the process dies, so a marker nobody holds is known to be stale
// and the next door takes it over.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "doorkit/doorkit.h"

namespace tkw::doorkit {
namespace {

constexpr int kAttempts = 100;

Status WriteAllAt(int fd, const std::string& text, const std::string& name) {
  if (::ftruncate(fd, 0) != 0) return Status::FromErrno(errno, name);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(errno, name);
    }
    if (n == 0) return Status::Error(dos_error::kDiskWriteError, name, "short write");
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

// Whether the open file is still the one the path names (its owner may
// have deleted it, and another door made a new one, while we waited).
bool StillAt(int fd, const std::string& path) {
  struct stat open_st, path_st;
  if (::fstat(fd, &open_st) != 0 || ::stat(path.c_str(), &path_st) != 0) return false;
  return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

}  // namespace

bool DoorKit::DoorCheckInUse() {
  if (DoorInUseName.empty()) return false;
  // The DOS kit kept only the first 45 characters of the name. A Linux
  // board directory is often longer, and the cut name would put the marker
  // under another name or in another directory, where a second node would
  // never see it: the name is used whole.
  const std::string& name = DoorInUseName;
  const std::string text = DoorProgramTitle + " is currently being played by " + DoorUserName +
                           " on another node.\r\n \r\nPlease Try Again Later...\r\n \r\n"
                           "Hit RETURN to continue :\x01\r\n";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string path = ResolvePath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Between our create and our lock another door may have found the
      // file unheld and taken it over: then it is in, not us.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        break;
      }
      const Status status = WriteAllAt(fd, text, name);
      if (!status.ok()) {
        ::unlink(path.c_str());
        ::close(fd);
        DoorFail(status);
      }
      inuse_fd_ = fd;
      inuse_path_ = path;
      return false;
    }
    if (errno != EEXIST) DoorFail(Status::FromErrno(errno, name));
    bool writable = true;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      // A marker of a node that runs as another user: looking is enough to
      // know whether that node is still in.
      writable = false;
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      if (errno == ENOENT) continue;  // its owner just removed it: try again
      DoorFail(Status::FromErrno(errno, name));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) break;  // a running door holds it
      DoorFail(Status::FromErrno(err, name));
    }
    if (!StillAt(fd, path)) {
      ::close(fd);
      continue;
    }
    // Nobody holds it: the run that made it died without its exit routine.
    if (!writable) {
      // Not ours to rewrite: make room for a marker of our own.
      const int err = ::unlink(path.c_str()) == 0 ? 0 : errno;
      ::close(fd);
      if (err != 0 && err != ENOENT) DoorFail(Status::FromErrno(err, name));
      continue;
    }
    const Status status = WriteAllAt(fd, text, name);
    if (!status.ok()) {
      ::close(fd);
      DoorFail(status);
    }
    inuse_fd_ = fd;
    inuse_path_ = path;
    return false;
  }
  DoorShowFile(name, Colours{15, 0}, 14);
  return true;
}

void DoorKit::DoorRemoveInUse() {
  // Only the marker this run holds: one found busy belongs to another node.
  if (inuse_fd_ < 0) return;
  if (StillAt(inuse_fd_, inuse_path_)) ::unlink(inuse_path_.c_str());
  ::close(inuse_fd_);
  inuse_fd_ = -1;
}

}  // namespace tkw::doorkit
