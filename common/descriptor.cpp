#include "common/descriptor.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>

#include "common/process.h"

namespace tkw {

int WriteAllToDescriptor(int fd, std::string_view bytes, DescriptorWriteRules rules) {
  using Clock = std::chrono::steady_clock;
  std::size_t done = 0;
  auto last_progress = Clock::now();
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      last_progress = Clock::now();
      continue;
    }
    if (n == 0) return kWroteNothing;
    const int err = errno;
    if (err == EINTR && !(rules.stop_when_end_requested && EndRequested())) continue;
    if (rules.wait_when_full && (err == EAGAIN || err == EWOULDBLOCK)) {
      int wait_ms = 1000;
      if (rules.stall_limit_ms >= 0) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress).count();
        if (waited >= rules.stall_limit_ms) return ETIMEDOUT;
        wait_ms = static_cast<int>(std::min<long long>(wait_ms, rules.stall_limit_ms - waited));
      }
      if (rules.stop_when_end_requested && EndRequested()) return EINTR;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, wait_ms) >= 0 || errno == EINTR) continue;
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
