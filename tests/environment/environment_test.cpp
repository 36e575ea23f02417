// The programs as a Linux board really runs them: started by cron or a BBS
// with descriptors closed, under a file-size limit, signalled, handed links
// and long paths, with callers who stop reading. Each case checks the exit
// code, what the person sees and the files byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "maint/sample.h"
#include "tests/harness/pty_session.h"

namespace tkw::ptytest {
namespace {

// Runs a shell script on a pseudo-terminal in dir; "$T" is the build
// directory holding the programs.
std::unique_ptr<PtySession> StartShell(const TempDir& dir, const std::string& script) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "T=\"$0\"; " + script, TKW_BINARY_DIR};
  options.cwd = dir.path();
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_TRUE(session) << error;
  return session;
}

// Files compared byte for byte, with a short message instead of both
// files' bytes when they differ.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at byte " << at;
}

void MakeBoard(const TempDir& dir, int bulletins) {
  ASSERT_TRUE(maint::WriteSampleBoard(dir.path(), bulletins, TodayDayNumber()).ok());
}

// ---------------------------------------------------------------------------

// A program started with standard descriptors closed must not take their
// numbers for its files: tkwmaint's progress lines would land in the data
// file, which the compaction then keeps.
TEST(ClosedStandardDescriptors, EveryProgramRunsAsIfTheyWereOpen) {
  struct Case {
    const char* script;
    int code;  // 200: the display files were made anew
  };
  const Case cases[] = {
      {"exec \"$T/tkwmaint\" CONFIG.TKW >&-", 0},
      {"exec \"$T/tkwmaint\" CONFIG.TKW /F <&- >&- 2>&-", 200},
      {"exec \"$T/tkwmaint\" CONFIG.TKW /LAST >&-", 200},
      {"exec \"$T/tkwmksample\" again >&- 2>&- <&-", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeBoard(dir, 3);
    const std::string data = dir.Read("BULLETIN.TKW");
    const std::string config = dir.Read("CONFIG.TKW");
    auto s = StartShell(dir, c.script);
    ASSERT_TRUE(s);
    const ExitResult end = s->WaitForExit();
    EXPECT_EQ(end.code, c.code) << c.script << " " << end << s->Dump();
    EXPECT_TRUE(SameBytes(dir.Read("CONFIG.TKW"), config)) << c.script;
    if (std::string(c.script).find("/LAST") != std::string::npos) {
      // The newest bulletin goes; the two others stay as they were.
      EXPECT_EQ(dir.Read("BULLETIN.TKW").size(), 3u * 1897u) << c.script;
    } else {
      EXPECT_TRUE(SameBytes(dir.Read("BULLETIN.TKW"), data)) << c.script;
    }
    if (std::string(c.script).find("tkwmksample") != std::string::npos) {
      EXPECT_TRUE(SameBytes(dir.Read("again/CONFIG.TKW"), config));
      EXPECT_TRUE(SameBytes(dir.Read("again/BULLETIN.TKW"), data));
    }
  }
}

TEST(ClosedStandardDescriptors, SetupWithoutStandardErrorEditsAndQuitsAsUsual) {
  TempDir dir;
  MakeBoard(dir, 0);
  const std::string config = dir.Read("CONFIG.TKW");
  auto s = StartShell(dir, "exec \"$T/tkwsetup\" 2>&-");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEsc));
  const ExitResult end = s->WaitForExit();
  EXPECT_EQ(end.code, 0) << end << s->Dump();
  EXPECT_TRUE(SameBytes(dir.Read("CONFIG.TKW"), config));
}

}  // namespace
}  // namespace tkw::ptytest
