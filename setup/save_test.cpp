#include "setup/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "common/replace_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/probe_keys.h"

namespace tkw::setup {
namespace {

using testing::ReadBytes;
using ::tkw::testing::RunFailingEachOperation;
using testing::ScratchDir;
using testing::WriteBytes;

std::string Encoded(const ConfigRecord& c) {
  ConfigBytes b{};
  EncodeConfig(c, b);
  return std::string(b.begin(), b.end());
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : clock_(CivilDate{1, 3, 2026}) {
    SetConfigDefaults(&cfg_);
    texts_ = DefaultChoiceTexts();
  }
  ScratchDir dir_;
  FixedDateClock clock_;
  ConfigRecord cfg_;
  ChoiceTexts texts_;
};

TEST_F(SaveTest, WritesTheRecordWithTodayAndTheBooleansFromTheTexts) {
  const std::string path = dir_ / "CONFIG.TKW";
  texts_.GenerateOnExit = "Y";
  texts_.PauseWithBbsCodes = "ANSI";
  const SaveResult r = SaveConfiguration(RealFileSystem(), path, texts_, &cfg_, clock_);
  ASSERT_EQ(r.outcome, SaveOutcome::kSaved) << r.status.Report();
  EXPECT_EQ(cfg_.LastSaveDay, DayNumber(1, 3, 2026));
  EXPECT_TRUE(cfg_.GenerateOnExit);
  EXPECT_FALSE(cfg_.PauseWithBbsCodes);
  EXPECT_EQ(ReadBytes(path), Encoded(cfg_));
  EXPECT_FALSE(testing::PathExists(ReplacementName(path)));
}

TEST_F(SaveTest, ReplacesAnOlderLongerFileAndKeepsItsPermissions) {
  const std::string path = dir_ / "CONFIG.TKW";
  WriteBytes(path, std::string(3000, 'o'));
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(SaveConfiguration(RealFileSystem(), path, texts_, &cfg_, clock_).outcome, SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(path).size(), layout::kConfigRecordSize);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SaveTest, FindsAnExistingFileIgnoringLetterCase) {
  WriteBytes(dir_ / "config.tkw", std::string(1209, 'o'));
  ASSERT_EQ(SaveConfiguration(RealFileSystem(), dir_ / "CONFIG.TKW", texts_, &cfg_, clock_).outcome,
            SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(dir_ / "config.tkw"), Encoded(cfg_));
  EXPECT_FALSE(testing::PathExists(dir_ / "CONFIG.TKW"));
}

TEST_F(SaveTest, AFileThatCannotBeCreatedWritesNothing) {
  const ConfigRecord before = cfg_;
  const std::string old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  std::filesystem::create_directory(dir_ / "DIR.TKW");
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.TKW").c_str(), 0600), 0);
  const std::set<std::string> there = {"DIR.TKW", "PIPE.TKW"};
  for (const std::string& name : {dir_ / "MISSING/CONFIG.TKW", std::string(), dir_ / "DIR.TKW", dir_ / "PIPE.TKW"}) {
    const SaveResult r = SaveConfiguration(RealFileSystem(), name, texts_, &cfg_, clock_);
    EXPECT_EQ(r.outcome, SaveOutcome::kCannotCreate) << "'" << name << "'";
    EXPECT_FALSE(r.status.ok());
    std::set<std::string> now;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) now.insert(entry.path().filename());
    EXPECT_EQ(now, there) << "'" << name << "'";
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "DIR.TKW"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "PIPE.TKW"));
    EXPECT_EQ(cfg_, before);
  }
  std::filesystem::current_path(old_dir);
}

// A failure at any step of the save leaves the old configuration or the new
// one, byte for byte, and no new file behind: the door and the maintenance
// run never meet a short configuration.
TEST_F(SaveTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  const std::string path = dir_ / "CONFIG.TKW";
  ConfigRecord old = cfg_;
  old.SysopName = "The Old Sysop";
  const std::string old_bytes = Encoded(old);
  cfg_.SysopName = "The New Sysop";
  const long total = RunFailingEachOperation([&](FaultyFileSystem& faulty) {
    WriteBytes(path, old_bytes);
    std::error_code ec;
    std::filesystem::remove(ReplacementName(path), ec);
    ConfigRecord cfg = cfg_;
    const SaveResult r = SaveConfiguration(faulty, path, texts_, &cfg, clock_);
    const std::string now = ReadBytes(path);
    const std::string new_bytes = Encoded(cfg);
    if (!faulty.failed()) {
      EXPECT_EQ(r.outcome, SaveOutcome::kSaved) << r.status.Report();
      EXPECT_EQ(now, new_bytes);
      return;
    }
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    EXPECT_NE(r.outcome, SaveOutcome::kSaved) << "a failed operation, yet the save reported success";
    EXPECT_FALSE(r.status.ok());
    if (r.outcome == SaveOutcome::kCannotCreate) {
      EXPECT_EQ(now, old_bytes);
    }
    if (!faulty.crashed()) {
      EXPECT_FALSE(testing::PathExists(ReplacementName(path)));
    }
  });
  EXPECT_GT(total, 4);
}

// The real file system, except that opening one path in one mode is
// refused as a DOS "access denied", the way a file or a directory without
// write permission answers a sysop who is not root.
class RefusingFileSystem : public FileSystemWrapper {
 public:
  RefusingFileSystem(std::string path, OpenMode mode)
      : FileSystemWrapper(RealFileSystem()), path_(std::move(path)), mode_(mode) {}
  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (path == path_ && mode == mode_) return Status::Error(dos_error::kAccessDenied, path, "permission denied");
    return FileSystemWrapper::Open(path, mode, file);
  }

 private:
  std::string path_;
  OpenMode mode_;
};

// Saving creates the file or empties the one there: a configuration that may
// not be written is refused and stays as it was, while one whose directory
// takes no new files is written all the same.
TEST_F(SaveTest, WhatMayBeWrittenDecidesNotTheDirectory) {
  const std::string path = dir_ / "CONFIG.TKW";
  // What the check at start says ahead (empty: nothing stands in the way),
  // and whether the old file is kept as the backup.
  struct Case {
    std::string refused_path;
    OpenMode refused_mode;
    SaveOutcome outcome;
    std::string warned;
    bool backup;
  };
  const Case cases[] = {
      // the file is read-only
      {path, OpenMode::kAppend, SaveOutcome::kCannotCreate, "cannot be written: permission denied", false},
      // the directory is: written in place, with no room for a backup
      {ReplacementName(path), OpenMode::kCreateExclusive, SaveOutcome::kSaved,
       "its directory takes no new file: permission denied", false},
      // nothing that matters
      {path, OpenMode::kCreate, SaveOutcome::kSaved, "", true},
  };
  const std::string old_bytes = std::string(1209, 'o');
  for (const Case& c : cases) {
    WriteBytes(path, old_bytes);
    std::filesystem::remove(BackupNameOf(path));
    RefusingFileSystem fs(c.refused_path, c.refused_mode);
    EXPECT_EQ(CheckSaveAhead(fs, path).what, c.warned) << c.refused_path;
    EXPECT_EQ(ReadBytes(path), old_bytes);
    EXPECT_FALSE(testing::PathExists(ReplacementName(path)));
    ConfigRecord cfg = cfg_;
    const SaveResult r = SaveConfiguration(fs, path, texts_, &cfg, clock_);
    EXPECT_EQ(r.outcome, c.outcome) << c.refused_path << " " << r.status.Report();
    EXPECT_EQ(ReadBytes(path), c.outcome == SaveOutcome::kSaved ? Encoded(cfg) : old_bytes) << c.refused_path;
    EXPECT_FALSE(testing::PathExists(ReplacementName(path)));
    EXPECT_EQ(testing::PathExists(BackupNameOf(path)), c.backup) << c.refused_path;
    if (c.backup) {
      EXPECT_EQ(ReadBytes(BackupNameOf(path)), old_bytes);
    }
    if (c.outcome != SaveOutcome::kSaved) {
      EXPECT_EQ(cfg, cfg_);  // nothing was written, not even the day
    }
  }
  std::filesystem::remove(BackupNameOf(path));
  // A new configuration in a directory that takes no new files cannot be
  // made at all.
  std::filesystem::remove(path);
  RefusingFileSystem fs(ReplacementName(path), OpenMode::kCreateExclusive);
  EXPECT_EQ(SaveConfiguration(fs, path, texts_, &cfg_, clock_).outcome, SaveOutcome::kCannotCreate);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// The nodes of a board may run as other users that read the file through
// its group; the saved file keeps the owner and group it had.
TEST_F(SaveTest, TheSavedFileKeepsItsOwnerAndGroup) {
  const std::string path = dir_ / "CONFIG.TKW";
  WriteBytes(path, std::string(1209, 'o'));
  if (::chown(path.c_str(), 4321, 4322) != 0) GTEST_SKIP() << "only root can give a file away";
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(SaveConfiguration(RealFileSystem(), path, texts_, &cfg_, clock_).outcome, SaveOutcome::kSaved);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadBytes(path), Encoded(cfg_));
}

TEST_F(SaveTest, ASymbolicLinkStaysALink) {
  const std::string real = dir_ / "real.tkw";
  const std::string link = dir_ / "CONFIG.TKW";
  WriteBytes(real, std::string(1209, 'o'));
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(SaveConfiguration(RealFileSystem(), link, texts_, &cfg_, clock_).outcome, SaveOutcome::kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), Encoded(cfg_));
}

}  // namespace
}  // namespace tkw::setup
