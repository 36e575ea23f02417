#include "common/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

std::uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint32_t>(st.st_mode & 07777);
}

TEST(FileSystemStat, TellsWhatAPathNames) {
  ScratchDir dir;
  WriteBytes(dir / "Data.Bin", "12345");
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("Data.Bin", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  struct Case {
    std::string path;
    FileKind kind;
    std::uint64_t size;
  } cases[] = {
      {dir / "Data.Bin", FileKind::kRegular, 5},
      {dir / "DATA.BIN", FileKind::kRegular, 5},  // found ignoring letter case
      {dir / "link", FileKind::kRegular, 5},      // links are followed
      {dir / "sub", FileKind::kDirectory, 0},
      {dir / "pipe", FileKind::kOther, 0},
      {dir / "missing", FileKind::kMissing, 0},
      {dir / "dangling", FileKind::kMissing, 0},
      {dir / "Data.Bin/below", FileKind::kMissing, 0},  // a file is no directory
      {"", FileKind::kMissing, 0},
  };
  for (const Case& c : cases) {
    FileInfo info;
    ASSERT_TRUE(RealFileSystem().Stat(c.path, &info).ok()) << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
    if (c.kind == FileKind::kRegular) {
      EXPECT_EQ(info.size, c.size) << c.path;
      EXPECT_EQ(info.owner, static_cast<std::uint32_t>(::geteuid())) << c.path;
    }
    EXPECT_EQ(RealFileSystem().Exists(c.path), c.kind == FileKind::kRegular) << c.path;
  }
}

TEST(FileSystemStat, NamesOfOneFileShareDeviceAndInode) {
  ScratchDir dir;
  WriteBytes(dir / "one", "x");
  WriteBytes(dir / "other", "x");
  ASSERT_EQ(::link((dir / "one").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("one", (dir / "soft").c_str()), 0);
  auto id = [](const std::string& path) {
    FileInfo info;
    EXPECT_TRUE(RealFileSystem().Stat(path, &info).ok()) << path;
    EXPECT_NE(info.inode, 0u) << path;
    return std::make_pair(info.device, info.inode);
  };
  EXPECT_EQ(id(dir / "hard"), id(dir / "one"));
  EXPECT_EQ(id(dir / "soft"), id(dir / "one"));
  EXPECT_EQ(id(dir / "ONE"), id(dir / "one"));
  EXPECT_NE(id(dir / "other"), id(dir / "one"));
}

TEST(FileSystemCanEnterDirectory, OnlyDirectoriesAndLinksToThem) {
  ScratchDir dir;
  WriteBytes(dir / "file", "x");
  std::filesystem::create_directory(dir / "Sub");
  ASSERT_EQ(::symlink("Sub", (dir / "link").c_str()), 0);
  const struct {
    std::string path;
    bool enters;
  } cases[] = {
      {dir / "Sub", true},       {dir / "SUB\\", true},  {dir / "link/", true},
      {dir / "file", false},     {dir / "file/", false}, {dir / "missing/", false},
      {dir / "Sub/none", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RealFileSystem().CanEnterDirectory(c.path), c.enters) << c.path;
}

std::string Followed(const std::string& path) {
  std::string target;
  const Status s = RealFileSystem().FollowLinks(path, &target);
  EXPECT_TRUE(s.ok()) << s.Report();
  return target;
}

TEST(FileSystemFollowLinks, LeadsToTheFileBehindEveryLink) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "shared");
  WriteBytes(dir / "shared/real", "x");
  ASSERT_EQ(::symlink("shared/real", (dir / "one").c_str()), 0);    // relative to its directory
  ASSERT_EQ(::symlink((dir / "one").c_str(), (dir / "two").c_str()), 0);  // a link to a link
  ASSERT_EQ(::symlink("../two", (dir / "shared/back").c_str()), 0);  // relative, in another directory
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  EXPECT_EQ(Followed(dir / "shared/real"), dir / "shared/real");
  EXPECT_EQ(Followed(dir / "one"), dir / "shared/real");
  EXPECT_EQ(Followed(dir / "TWO"), dir / "shared/real");
  EXPECT_EQ(ReadBytes(Followed(dir / "shared/back")), "x");
  EXPECT_EQ(Followed(dir / "missing"), dir / "missing");
  EXPECT_EQ(Followed(dir / "loop"), dir / "loop");  // gives up, as the kernel does
}

// A link someone else planted in a directory others may write is not
// followed: a nightly run as root would replace whatever it leads to. Made
// by the follower or the directory's owner, or in a directory only its owner
// writes, it is followed as before.
TEST(FileSystemFollowLinks, ALinkPlantedInASharedDirectoryIsRefusedAndNothingChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t kOther = 65534;
  const struct {
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t link_owner;
    bool followed;
  } cases[] = {
      {0777, 0, kOther, false},  {01777, 0, kOther, false}, {0775, 0, kOther, false},
      {0757, 0, kOther, false},  {0755, 0, kOther, true},   {0777, kOther, kOther, true},
      {0777, 0, 0, true},        {01777, kOther, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.dir_mode << std::dec << " dir of " << c.dir_owner
                                      << ", link of " << c.link_owner);
    ScratchDir top;
    const std::string board = top / "board";
    const std::string secret = top / "root-only";
    WriteBytes(secret, "secret");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::filesystem::create_directory(board);
    const std::string link = board + "/WELCOME1.ANS";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chown(board.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(::chmod(board.c_str(), c.dir_mode), 0);

    const Status s = ReplaceFile(RealFileSystem(), link, "display text");
    if (c.followed) {
      EXPECT_TRUE(s.ok()) << s.Report();
      EXPECT_EQ(ReadBytes(secret), "display text");
      continue;
    }
    EXPECT_EQ(s.code(), dos_error::kAccessDenied);
    EXPECT_EQ(s.path(), link);
    EXPECT_NE(s.Report().find("symbolic link to " + secret), std::string::npos) << s.Report();
    EXPECT_EQ(ReadBytes(secret), "secret");
    EXPECT_EQ(ModeOf(secret), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(PathExists(ReplacementName(link)));
    EXPECT_FALSE(PathExists(ReplacementName(secret)));
  }

  // The rule holds at every hop: the board's own link leads on to one
  // planted in a shared directory.
  ScratchDir top;
  WriteBytes(top / "root-only", "secret");
  std::filesystem::create_directory(top / "shared");
  ASSERT_EQ(::chmod((top / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::symlink((top / "root-only").c_str(), (top / "shared/planted").c_str()), 0);
  ASSERT_EQ(::lchown((top / "shared/planted").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::symlink("shared/planted", (top / "mine").c_str()), 0);
  std::string target;
  const Status s = RealFileSystem().FollowLinks(top / "mine", &target);
  EXPECT_EQ(s.path(), top / "shared/planted");
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(ReplaceFile(RealFileSystem(), top / "mine", "x").code(), dos_error::kAccessDenied);
  EXPECT_EQ(ReadBytes(top / "root-only"), "secret");
}

// Rights and owner go to the name itself: a new file swapped for a link
// meanwhile must not pass them on to the file behind it.
TEST(FileSystemSetModeAndOwner, NeverFollowALink) {
  ScratchDir dir;
  WriteBytes(dir / "real", "x");
  ASSERT_EQ(::chmod((dir / "real").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
  EXPECT_FALSE(RealFileSystem().SetMode(dir / "link", 0666).ok());
  EXPECT_EQ(ModeOf(dir / "real"), 0600u);
  struct stat before {};
  ASSERT_EQ(::stat((dir / "real").c_str(), &before), 0);
  (void)RealFileSystem().SetOwner(dir / "link", before.st_uid + 1, kKeepId);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "real").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
}

TEST(ReplaceFile, WritesANewFileOrReplacesTheOldOneKeepingItsRights) {
  for (const std::uint32_t mode : {0600u, 0640u, 0664u, 0604u}) {
    ScratchDir dir;
    const std::string path = dir / "FILE.DAT";
    WriteBytes(path, std::string(5000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(ReplaceFile(RealFileSystem(), path, "new").ok());
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_FALSE(PathExists(ReplacementName(path)));
  }
  ScratchDir dir;
  ASSERT_TRUE(ReplaceFile(RealFileSystem(), dir / "NEW.DAT", "fresh").ok());
  EXPECT_EQ(ReadBytes(dir / "NEW.DAT"), "fresh");
}

TEST(ReplaceFile, ALinkStaysALinkAndItsTargetGetsTheBytes) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "shared");
  WriteBytes(dir / "shared/real", "old");
  ASSERT_EQ(::chmod((dir / "shared/real").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("shared/real", (dir / "LINK").c_str()), 0);
  ASSERT_TRUE(ReplaceFile(RealFileSystem(), dir / "link", "new").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK"));
  EXPECT_EQ(std::filesystem::read_symlink(dir / "LINK"), "shared/real");
  EXPECT_EQ(ReadBytes(dir / "shared/real"), "new");
  EXPECT_EQ(ModeOf(dir / "shared/real"), 0640u);
  EXPECT_FALSE(PathExists(dir / "LINK.tmp"));
  EXPECT_FALSE(PathExists(dir / "shared/real.tmp"));
}

// Nothing is renamed over what is no regular file, and nothing is left.
TEST(ReplaceFile, RefusesWhatIsNoRegularFile) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* name : {"sub", "pipe"}) {
    const Status s = ReplaceFile(RealFileSystem(), dir / name, "x");
    EXPECT_EQ(s.code(), dos_error::kAccessDenied) << name;
    EXPECT_FALSE(PathExists(ReplacementName(dir / name))) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
  EXPECT_EQ(ReplaceFile(RealFileSystem(), dir / "NODIR/FILE", "x").code(), dos_error::kPathNotFound);
}

// A run that died leaves its new file; the next one starts afresh, and a
// link or a pipe put in its place is removed, never followed or opened.
TEST(ReplaceFile, ALeftoverNewFileIsRemovedNotFollowed) {
  ScratchDir dir;
  const std::string path = dir / "FILE.DAT";
  const std::string temp = ReplacementName(path);
  WriteBytes(dir / "other", "keep me");
  for (int leftover = 0; leftover < 3; ++leftover) {
    WriteBytes(path, "old");
    if (leftover == 0) WriteBytes(temp, std::string(9000, 'L'));
    const int made = leftover == 1   ? ::symlink((dir / "other").c_str(), temp.c_str())
                     : leftover == 2 ? ::mkfifo(temp.c_str(), 0600)
                                     : 0;
    ASSERT_EQ(made, 0);
    ASSERT_TRUE(ReplaceFile(RealFileSystem(), path, "new").ok()) << leftover;
    EXPECT_EQ(ReadBytes(path), "new") << leftover;
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << leftover;
    EXPECT_FALSE(PathExists(temp)) << leftover;
  }
  EXPECT_EQ(ReadBytes(dir / "other"), "keep me");
}

TEST(FileReplacement, DroppedUnlessCommittedAndHandedOverOpenWhenAsked) {
  ScratchDir dir;
  const std::string path = dir / "FILE.DAT";
  WriteBytes(path, "old");
  {
    FileReplacement r(RealFileSystem());
    ASSERT_TRUE(r.Begin(path).ok());
    ASSERT_TRUE(r.file().Write("half", 4).ok());
    EXPECT_TRUE(PathExists(ReplacementName(path)));
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_FALSE(PathExists(ReplacementName(path)));

  std::unique_ptr<File> kept;
  {
    FileReplacement r(RealFileSystem());
    ASSERT_TRUE(r.Begin(path).ok());
    ASSERT_TRUE(r.file().Write("new", 3).ok());
    ASSERT_TRUE(r.Commit(&kept).ok());
    EXPECT_TRUE(r.renamed());
  }
  ASSERT_NE(kept, nullptr);
  char got[3] = {};
  ASSERT_TRUE(kept->ReadExactAt(0, got, 3, path).ok());  // still open, at the target's place
  EXPECT_EQ(std::string(got, 3), "new");
  bool same = false;
  ASSERT_TRUE(kept->StillAt(path, &same).ok());
  EXPECT_TRUE(same);
  EXPECT_TRUE(kept->Close().ok());
}

// A failure at any step leaves the old file or the new one, and the call
// says so: only a failure after the rename (the directory flush) leaves the
// new file while reporting it.
TEST(ReplaceFile, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  ScratchDir dir;
  const std::string path = dir / "FILE.DAT";
  const std::string old_bytes(10000, 'o');
  const std::string new_bytes(7000, 'n');
  const long total = testing::RunFailingEachOperation([&](FaultyFileSystem& fs) {
    WriteBytes(path, old_bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const Status s = ReplaceFile(fs, path, new_bytes);
    const std::string now = ReadBytes(path);
    EXPECT_EQ(ModeOf(path), 0600u);
    if (!fs.failed()) {
      EXPECT_TRUE(s.ok()) << s.Report();
      EXPECT_EQ(now, new_bytes);
      return;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    if (!fs.crashed()) {
      EXPECT_FALSE(PathExists(ReplacementName(path)));
    }
    std::error_code ec;
    std::filesystem::remove(ReplacementName(path), ec);
  });
  EXPECT_GE(total, 6);  // open, set mode, write, sync, close, rename, directory sync
}

}  // namespace
}  // namespace tkw
