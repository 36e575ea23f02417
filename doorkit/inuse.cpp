// The in-use marker. Its mere presence kept other nodes out on DOS, where a
// node that crashed left it behind for the sysop to delete. Here the owner
// also holds an advisory lock on it for the whole run: the kernel drops the
// lock when the process dies, so a marker nobody holds is known to be stale
// and the next door takes it over.
//
// A lock needs no more than a descriptor open for reading, so a marker any
// local user may read could be held by anyone, keeping every caller out.
// Markers are made with the rights of the board's user and group only
// (0660), and a lock on a marker that others may open proves nothing: such
// a marker is taken over like a stale one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/descriptor.h"
#include "doorkit/inuse.h"

namespace tkw::doorkit {
namespace {

constexpr int kAttempts = 100;
// The marker's rights: the board's user and group, nobody else.
constexpr mode_t kMarkerRights = 0660;

Status WriteAll(int fd, const std::string& text, const std::string& name) {
  const int err = WriteAllToDescriptor(fd, text);
  if (err == kWroteNothing) return Status::Error(dos_error::kDiskWriteError, name, "short write");
  return err == 0 ? Status::Ok() : StatusOfFailedCall(err, name);
}

// Whether the open file is still the one the path names (its owner may
// have deleted it, and another door made a new one, while we waited). The
// name itself is looked at, never what a link there points to.
bool StillAt(int fd, const std::string& path) {
  bool same = false;
  return DescriptorStillAt(fd, path, /*follow_links=*/false, &same) == 0 && same;
}

// Our marker, written whole and locked under a name of its own beside the
// marker's place, so that it appears there with its text in one step: no
// other node ever finds it empty. Where that cannot be (a file system
// without hard links, a name with no room for the suffix) the marker is
// made in place instead, its text following at once under the lock.
class PreparedMarker {
 public:
  PreparedMarker(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {}
  ~PreparedMarker() { Discard(); }
  PreparedMarker(const PreparedMarker&) = delete;
  PreparedMarker& operator=(const PreparedMarker&) = delete;

  // False when the marker is to be made in place.
  bool Prepare(const std::string& marker_path) {
    path_ = marker_path + "." + std::to_string(::getpid());
    ::unlink(path_.c_str());  // left by a dead run that had our process number
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkerRights);
    if (fd_ < 0) {
      path_.clear();
      return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd_, text_, name_).ok()) {
      Discard();
      return false;
    }
    return true;
  }

  // Puts the marker at path: true when it is there, held by us (*fd is
  // then ours to keep); false when something is there already.
  Status Place(const std::string& path, bool* placed, int* fd) {
    *placed = false;
    if (fd_ >= 0) {
      if (::link(path_.c_str(), path.c_str()) == 0) {
        ::unlink(path_.c_str());
        path_.clear();
        *fd = fd_;
        fd_ = -1;
        *placed = true;
        return Status::Ok();
      }
      if (errno == EEXIST) return Status::Ok();
      if (errno != EPERM && errno != EOPNOTSUPP) return StatusOfFailedCall(errno, name_);
      Discard();
    }
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkerRights);
    if (made < 0) return errno == EEXIST ? Status::Ok() : StatusOfFailedCall(errno, name_);
    if (::flock(made, LOCK_EX | LOCK_NB) != 0) {
      // Another door found it unheld and took it over between our create
      // and our lock: that door is in, and the marker is its own.
      ::close(made);
      return Status::Ok();
    }
    const Status status = WriteAll(made, text_, name_);
    if (!status.ok()) {
      ::unlink(path.c_str());
      ::close(made);
      return status;
    }
    *fd = made;
    *placed = true;
    return Status::Ok();
  }

 private:
  void Discard() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
    path_.clear();
    fd_ = -1;
  }

  std::string text_;
  std::string name_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace

InUseMarker::~InUseMarker() {
  if (fd_ >= 0) ::close(fd_);
}

Status InUseMarker::Take(const std::string& name, const std::string& text, bool* busy) {
  *busy = false;
  // The DOS kit kept only the first 45 characters of the name. A Linux
  // board directory is often longer, and the cut name would put the marker
  // under another name or in another directory, where a second node would
  // never see it: the name is used whole.
  std::string path = ResolvePath(name);
  PreparedMarker marker(text, name);
  marker.Prepare(path);  // otherwise made in place; that reports any error

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool placed = false;
    int fd = -1;
    const Status status = marker.Place(path, &placed, &fd);
    if (!status.ok()) return status;
    if (placed) {
      fd_ = fd;
      path_ = path;
      return Status::Ok();
    }
    // Looking needs no more than reading; the marker may be another user's.
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) {  // its owner just removed it: try again
        path = ResolvePath(name);
        continue;
      }
      if (errno != ELOOP) return StatusOfFailedCall(errno, name);
    }
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK && (st.st_mode & 0007) != 0) {
          // Anyone may hold a marker anyone may read: no door's lock.
          const int gone = ::unlink(path.c_str()) == 0 ? 0 : errno;
          ::close(fd);
          if (gone != 0 && gone != ENOENT) return StatusOfFailedCall(gone, name);
          continue;
        }
        ::close(fd);
        if (err == EWOULDBLOCK) {  // a running door holds it
          *busy = true;
          return Status::Ok();
        }
        return StatusOfFailedCall(err, name);
      }
      if (!StillAt(fd, path)) {
        ::close(fd);
        continue;
      }
    }
    // Nobody holds it (the run that made it died without its exit
    // routine), or it is nothing a door makes (a link, a device): it goes,
    // and ours takes its place. What a link points to is never opened.
    const int err = ::unlink(path.c_str()) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (err != 0 && err != ENOENT) return StatusOfFailedCall(err, name);
  }
  *busy = true;
  return Status::Ok();
}

void InUseMarker::Release() {
  if (fd_ < 0) return;
  if (StillAt(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tkw::doorkit
