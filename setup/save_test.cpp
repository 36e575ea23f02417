#include "setup/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "setup/test_support.h"

namespace tkw::setup {
namespace {

using testing::ReadBytes;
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
  const SaveResult r = SaveConfiguration(path, texts_, &cfg_, RealFileSystem(), clock_);
  ASSERT_EQ(r.outcome, SaveOutcome::kSaved) << r.status.Report();
  EXPECT_EQ(cfg_.LastSaveDay, DayNumber(1, 3, 2026));
  EXPECT_TRUE(cfg_.GenerateOnExit);
  EXPECT_FALSE(cfg_.PauseWithBbsCodes);
  EXPECT_EQ(ReadBytes(path), Encoded(cfg_));
  EXPECT_FALSE(testing::PathExistsForTest(SaveTempName(path)));
}

TEST_F(SaveTest, ReplacesAnOlderLongerFileAndKeepsItsPermissions) {
  const std::string path = dir_ / "CONFIG.TKW";
  WriteBytes(path, std::string(3000, 'o'));
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(SaveConfiguration(path, texts_, &cfg_, RealFileSystem(), clock_).outcome, SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(path).size(), layout::kConfigRecordSize);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SaveTest, FindsAnExistingFileIgnoringLetterCase) {
  WriteBytes(dir_ / "config.tkw", std::string(1209, 'o'));
  ASSERT_EQ(SaveConfiguration(dir_ / "CONFIG.TKW", texts_, &cfg_, RealFileSystem(), clock_).outcome,
            SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(dir_ / "config.tkw"), Encoded(cfg_));
  EXPECT_FALSE(testing::PathExistsForTest(dir_ / "CONFIG.TKW"));
}

TEST_F(SaveTest, AFileThatCannotBeCreatedWritesNothing) {
  const SaveResult r =
      SaveConfiguration(dir_ / "MISSING/CONFIG.TKW", texts_, &cfg_, RealFileSystem(), clock_);
  EXPECT_EQ(r.outcome, SaveOutcome::kCannotCreate);
  EXPECT_FALSE(r.status.ok());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// A failure at any step of the save leaves the old configuration whole and
// no new file behind: the door and the maintenance run never meet a short
// configuration.
TEST_F(SaveTest, AFailureAtAnyStepLeavesTheOldFileWhole) {
  const std::string path = dir_ / "CONFIG.TKW";
  ConfigRecord old = cfg_;
  old.SysopName = "The Old Sysop";
  const std::string old_bytes = Encoded(old);
  cfg_.SysopName = "The New Sysop";
  bool succeeded = false;
  for (long op = 1; op < 50 && !succeeded; ++op) {
    for (bool crash : {false, true}) {
      WriteBytes(path, old_bytes);
      FaultyFileSystem faulty(RealFileSystem());
      faulty.FailAt(op, crash);
      ConfigRecord cfg = cfg_;
      const SaveResult r = SaveConfiguration(path, texts_, &cfg, faulty, clock_);
      const std::string now = ReadBytes(path);
      if (!faulty.failed()) {
        EXPECT_EQ(r.outcome, SaveOutcome::kSaved);
        EXPECT_EQ(now, Encoded(cfg));
        succeeded = true;
        break;
      }
      if (r.outcome == SaveOutcome::kSaved) {
        EXPECT_EQ(now, Encoded(cfg)) << "op " << op;  // only the directory flush failed
      } else {
        EXPECT_EQ(now, old_bytes) << "op " << op;
        EXPECT_FALSE(r.status.ok());
        if (!crash) {
          EXPECT_FALSE(testing::PathExistsForTest(SaveTempName(path))) << "op " << op;
        }
      }
      std::error_code ec;
      std::filesystem::remove(SaveTempName(path), ec);
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(SaveTest, ASymbolicLinkStaysALink) {
  const std::string real = dir_ / "real.tkw";
  const std::string link = dir_ / "CONFIG.TKW";
  WriteBytes(real, std::string(1209, 'o'));
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(SaveConfiguration(link, texts_, &cfg_, RealFileSystem(), clock_).outcome, SaveOutcome::kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), Encoded(cfg_));
}

}  // namespace
}  // namespace tkw::setup
