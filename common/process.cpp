#include "common/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tkw {

ClosedStandardDescriptors FillClosedStandardDescriptors() {
  static const ClosedStandardDescriptors closed = [] {
    ClosedStandardDescriptors c;
    bool* flags[] = {&c.in, &c.out, &c.err};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) continue;
      *flags[fd] = true;
      // The lowest free number is fd itself, as every lower one is open.
      const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
    return c;
  }();
  return closed;
}

namespace {
volatile sig_atomic_t g_end_requested = 0;
}  // namespace

void RequestEnd() { g_end_requested = 1; }
bool EndRequested() { return g_end_requested != 0; }

void IgnoreFileSizeLimitSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace tkw
