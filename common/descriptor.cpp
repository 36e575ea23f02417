#include "common/descriptor.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "common/process.h"

namespace tkw {

int WriteAllToDescriptor(int fd, std::string_view bytes, DescriptorWriteRules rules) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return kWroteNothing;
    const int err = errno;
    if (err == EINTR && !(rules.stop_when_end_requested && EndRequested())) continue;
    if (rules.wait_when_full && (err == EAGAIN || err == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) >= 0) continue;
      return errno;
    }
    return err;
  }
  return 0;
}

int DescriptorStillAt(int fd, const std::string& native, bool follow_links, bool* same) {
  *same = false;
  struct stat open_st, path_st;
  if (::fstat(fd, &open_st) != 0) return errno;
  const int r = follow_links ? ::stat(native.c_str(), &path_st) : ::lstat(native.c_str(), &path_st);
  if (r != 0) return errno == ENOENT ? 0 : errno;
  *same = open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
  return 0;
}

}  // namespace tkw
