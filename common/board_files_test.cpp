#include "common/board_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace tkw {
namespace {

using testing::ScratchDir;
using testing::WriteBytes;

// A board in a scratch directory: the configuration, the data file and the
// template exist; the display files do not yet unless a case makes them.
struct Board {
  ScratchDir dir;
  ConfigRecord cfg;
  std::string home;
  std::string config;

  Board() {
    SetConfigDefaults(&cfg);
    home = dir.path() + "/";
    config = home + "CONFIG.TKW";
    cfg.AnsiInputFile = home + "EXHEADER.ANS";
    cfg.AnsiOutputFile = home + "WELCOME1.ANS";
    cfg.AsciiOutputFile = home + "WELCOME1.ASC";
    WriteBytes(config, "c");
    WriteBytes(home + "BULLETIN.TKW", "d");
    WriteBytes(home + "EXHEADER.ANS", "t");
  }
};

TEST(CheckDisplayFileNames, EveryClashIsRefusedNamingTheOtherFile) {
  struct Case {
    const char* name;
    bool ansi;                  // which output is set to the name
    std::string output;         // relative to the board directory ("@" + name: absolute link made first)
    const char* clash_with;     // expected words of the cause; null: no clash
  };
  const std::vector<Case> cases{
      {"distinct names", true, "WELCOME1.ANS", nullptr},
      {"plain named as the data file", false, "BULLETIN.TKW", "the data file"},
      {"plain in other letter case", false, "bulletin.tkw", "the data file"},
      {"ansi named as the data file", true, "Bulletin.Tkw", "the data file"},
      {"with a backslash and a dot", false, "sub\\..\\BULLETIN.TKW", "the data file"},
      {"ansi named as the configuration", true, "config.tkw", "the configuration"},
      {"plain named as the template", false, "EXHEADER.ANS", "the header template"},
      {"ansi named as the template", true, "exheader.ans", "the header template"},
      {"plain named as the ansi output", false, "welcome1.ans", "the ANSI display file"},
      {"a symbolic link to the data file", false, "@LINK.ASC", "the data file"},
      {"a hard link to the configuration", true, "%HARD.ANS", "the configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    std::filesystem::create_directory(b.home + "sub");
    std::string name = c.output;
    if (name[0] == '@') {
      name = name.substr(1);
      std::filesystem::create_symlink(b.home + "BULLETIN.TKW", b.home + name);
    } else if (name[0] == '%') {
      name = name.substr(1);
      std::filesystem::create_hard_link(b.config, b.home + name);
    }
    (c.ansi ? b.cfg.AnsiOutputFile : b.cfg.AsciiOutputFile) = b.home + name;
    const Status s = CheckDisplayFileNames(RealFileSystem(), b.cfg, b.home, b.config);
    if (c.clash_with == nullptr) {
      EXPECT_TRUE(s.ok()) << s.Report();
      continue;
    }
    EXPECT_EQ(s.code(), 5);
    EXPECT_EQ(s.path(), b.home + name);
    EXPECT_NE(s.cause().find(c.clash_with), std::string::npos) << s.cause();
  }
}

TEST(CheckDisplayFileNames, RelativeNamesMeetAbsoluteOnesAndEmptyNamesWriteNothing) {
  Board b;
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(b.home.c_str()), 0);
  b.cfg.AsciiOutputFile = "./BULLETIN.TKW";
  EXPECT_EQ(CheckDisplayFileNames(RealFileSystem(), b.cfg, b.home, b.config).code(), 5);
  b.cfg.AsciiOutputFile = "";  // standard output
  b.cfg.AnsiInputFile = "";
  EXPECT_TRUE(CheckDisplayFileNames(RealFileSystem(), b.cfg, b.home, b.config).ok());
  // Both display files sent to the null device: nothing of the board is hurt.
  b.cfg.AnsiOutputFile = "/dev/null";
  b.cfg.AsciiOutputFile = "/dev/null";
  EXPECT_TRUE(CheckDisplayFileNames(RealFileSystem(), b.cfg, b.home, b.config).ok());
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

}  // namespace
}  // namespace tkw
