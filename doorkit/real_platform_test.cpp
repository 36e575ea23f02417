// The real platform's writes to a caller's line, on a socket the test holds
// and never reads: a stalled caller is given up after the stall limit, and
// a caller who reads gets every byte however slowly the line takes them.
#include "doorkit/real_platform.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace tkw::doorkit {
namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

TEST(RealPlatformWrite, CallerWhoStopsReadingIsGivenUpAfterTheStallLimit) {
  SocketPair pair;
  constexpr int kStallMs = 200;
  auto platform = MakeRealDoorPlatform(kStallMs);
  CallerLine* line = platform->SocketLine(pair.fds[0]);
  ASSERT_NE(line, nullptr);
  const std::string screenful(64 * 1024, 'x');
  const auto start = std::chrono::steady_clock::now();
  bool open = true;
  // The socket's buffers take some; then nobody reads.
  for (int i = 0; i < 200 && open; ++i) open = line->Write(screenful);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(open);
  // Not at the first full buffer: only after the limit (read on a clock of
  // whole milliseconds).
  EXPECT_GE(waited, std::chrono::milliseconds(kStallMs - 2));
  // Once given up, the line stays gone.
  EXPECT_FALSE(line->Write("more"));
}

TEST(RealPlatformWrite, SlowReaderGetsEveryByte) {
  SocketPair pair;
  auto platform = MakeRealDoorPlatform(5'000);
  CallerLine* line = platform->SocketLine(pair.fds[0]);
  ASSERT_NE(line, nullptr);
  std::string sent;
  for (int i = 0; i < 4 * 1024 * 1024; ++i) sent += static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buf[16384];
    while (got.size() < sent.size()) {
      const ssize_t n = ::read(pair.fds[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_TRUE(line->Write(sent));
  reader.join();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
}

}  // namespace
}  // namespace tkw::doorkit
