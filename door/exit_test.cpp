// The exit routine: one message per code, the marker and the empty data file
// removed, whatever ended the run.
#include <gtest/gtest.h>

#include "door/exit.h"
#include "tests/support/door_test.h"

namespace tkw::door::testing {
namespace {

TEST_F(DoorTest, MessagesTable) {
  state.ConfigFileName = "C:\\BBS\\MY.CFG";
  state.Config.AnsiInputFile = "EXHEADER.ANS";
  const std::pair<int, std::string> cases[] = {
      {0, "\xFE Normal termination"},
      {1, "\xFE Carrier Lost"},
      {2, "\xFE Time Limit Exceeded"},
      {3, "\xFE User Inactivity Timeout"},
      {5, "\xFE DORINFO1.DEF file not found."},
      {6, "\xFE Directory read/change error."},
      {11, "\xFE DOOR.SYS file not found."},
      {12, "\xFE Tackwright in use on another node."},
      {13, "\xFE Config File: C:\\BBS\\MY.CFG not found."},
      {15, "\xFE Error accessing EXHEADER.ANS"},
      {16, "\xFE TwitUser, Limit violation, or inuse"},
      {17, "\xFE User does not have ANSI or VT100 emulation."},
      {18, "\xFE Error accessing bulletin.  Does not exist!"},
      {200, ""},
      {100, ""},
      {4, ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ExitMessage(state, code), text) << code;
}

// Each message as the console shows it when the routine runs for its code.
TEST_F(DoorTest, EveryCodeShowsItsMessageOnlyLocally) {
  for (int code : {0, 1, 2, 3, 5, 6, 11, 12, 13, 15, 16, 17, 200, 101}) {
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    st.ConfigFileName = "X.CFG";
    const int got = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      k.DoorExitHook = [&st](const doorkit::EndReason& end) { ShowExitReason(st, end); };
      k.DoorAnsi = 1;
      k.DoorEnd(code);
    });
    EXPECT_EQ(got, code);
    const std::string message = ExitMessage(st, code);
    if (!message.empty()) {
      EXPECT_NE(p.console.shown.find(message), std::string::npos) << code;
    }
    EXPECT_EQ(p.line.sent.find("\xFE"), std::string::npos) << code;
  }
}

// A failed file operation ends with its error number; when that number is
// one of the door's own codes, the console tells the error, not the
// door's reason for that code.
TEST_F(DoorTest, FileErrorShowsItsReportInsteadOfTheMessageForItsNumber) {
  for (int code : {2, 3, 5, 12, 18}) {
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    const int got = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      k.DoorExitHook = [&st](const doorkit::EndReason& end) { ShowExitReason(st, end); };
      k.DoorAnsi = 1;
      k.DoorFail(Status::Error(code, "BULLETIN.TKW", "what went wrong"));
    });
    EXPECT_EQ(got, code);
    EXPECT_EQ(p.console.shown.find(ExitMessage(st, code)), std::string::npos) << code;
    EXPECT_NE(p.console.shown.find("BULLETIN.TKW: what went wrong"), std::string::npos) << code;
    EXPECT_EQ(p.line.sent.find("\xFE"), std::string::npos) << code;
  }
}

TEST_F(DoorTest, SavedBulletinEndsWithoutMessageAndKeepsTheDataFile) {
  WriteConfig();
  WriteBulletins({"Someone"});
  state.ConfigLoaded = true;
  state.Config = cfg;
  state.HomeDirectory = dir.path() + "/";
  const int code = doorkit::DoorRun(kit, [&] {
    kit.DoorInit();
    kit.DoorExitHook = [this](const doorkit::EndReason& end) { ShowExitReason(state, end); };
    kit.DoorEnd(200);
  });
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(PathExists(DataPath()));
  EXPECT_EQ(Console().find("\xFE"), std::string::npos);
}

// A data file holding no bulletin goes at every end; a short file that is no
// data file (whole records) stays, so a misnamed data file costs nothing.
TEST_F(DoorTest, DataFileWithoutBulletinsIsDeletedWhateverTheCode) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1897}, std::size_t{1209}, std::size_t{1999},
                                 std::size_t{2000}}) {
    WriteBytes(DataPath(), std::string(size, '\0'));
    state.ConfigLoaded = true;
    state.Config = cfg;
    state.HomeDirectory = dir.path() + "/";
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    st.ConfigLoaded = true;
    st.Config = cfg;
    st.HomeDirectory = dir.path() + "/";
    doorkit::DoorRun(k, [&] {
      k.DoorInit();
      k.DoorExitHook = [&st](const doorkit::EndReason& end) { ShowExitReason(st, end); };
      k.DoorEnd(1);
    });
    EXPECT_EQ(PathExists(DataPath()), size != 0 && size != 1897) << size;
  }
}

TEST_F(DoorTest, RunTimeErrorEndsThroughTheExitRoutineWithItsNumber) {
  WriteConfig();
  // A data file with a header cut short is damaged: the limit check cannot
  // read it.
  WriteBytes(DataPath(), std::string(100, '\0'));
  EXPECT_EQ(RunLocal(), 100);
  EXPECT_NE(Console().find("100"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

}  // namespace
}  // namespace tkw::door::testing
