#include "common/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

TEST(Descriptor, WritesAllOfATextLargerThanAPipeHolds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text(1 << 20, 'x');
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(WriteAllToDescriptor(fds[1], text), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, text);
}

TEST(Descriptor, AFailedWriteGivesItsErrno) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  EXPECT_EQ(WriteAllToDescriptor(fds[1], "text"), EBADF);
  ::close(fds[0]);
}

TEST(Descriptor, StillAtTellsARenamedOverOrDeletedFileAndTheLinkRule) {
  ScratchDir dir;
  const std::string path = dir / "MARKER";
  ASSERT_TRUE(WriteBytes(path, "one"));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::symlink(path.c_str(), (dir / "LINK").c_str()), 0);
  bool same = false;
  EXPECT_EQ(DescriptorStillAt(fd, path, false, &same), 0);
  EXPECT_TRUE(same);
  // A link to the file is the file when links are followed, a name of its
  // own when they are not.
  EXPECT_EQ(DescriptorStillAt(fd, dir / "LINK", true, &same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(DescriptorStillAt(fd, dir / "LINK", false, &same), 0);
  EXPECT_FALSE(same);
  // Another file renamed over the name.
  ASSERT_TRUE(WriteBytes(dir / "NEW", "two"));
  ASSERT_EQ(std::rename((dir / "NEW").c_str(), path.c_str()), 0);
  EXPECT_EQ(DescriptorStillAt(fd, path, true, &same), 0);
  EXPECT_FALSE(same);
  // No file at the name is no failure.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  same = true;
  EXPECT_EQ(DescriptorStillAt(fd, path, true, &same), 0);
  EXPECT_FALSE(same);
  ::close(fd);
}

}  // namespace
}  // namespace tkw
