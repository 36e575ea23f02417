// The exit routine: one message per code, the marker and the empty data file
// removed, whatever ended the run.
#include <gtest/gtest.h>

#include <filesystem>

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
  // A drop file named relative to where the door started is named from
  // the root.
  state.DropFile = "NODE1\\DOOR.SYS";
  EXPECT_EQ(ExitMessage(state, 11),
            "\xFE " + (std::filesystem::current_path() / "NODE1/DOOR.SYS").string() + " file not found.");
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

// A BBS that runs the door on a pseudo-terminal gives it that terminal as
// standard error: a board the door cannot use is reported to the system
// log then, and the caller, who would see only a cleared screen, is told in
// one plain line. With standard error elsewhere (a log of the BBS's) the
// report goes there as always.
TEST_F(DoorTest, BoardFaultOnTheCallersTerminalGoesToTheSystemLog) {
  for (const bool stderr_is_callers : {true, false}) {
    SCOPED_TRACE(stderr_is_callers);
    doorkit::FakeDoorPlatform machine;
    machine.stderr_stdio_terminal = stderr_is_callers;
    machine.line.cursor_report = platform.line.cursor_report;
    doorkit::DoorKit k(machine, RealFileSystem());
    DoorState st(k, RealFileSystem());
    WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
    WriteConfig();
    // A data file with a header cut short: the door cannot store into it.
    WriteBytes(DataPath(), std::string(100, '\0'));
    st.Args = {ConfigPath()};
    EXPECT_EQ(doorkit::DoorRun(k,
                               [&] {
                                 k.DoorInit();
                                 DoorMain(st);
                               }),
              100);
    const std::string out_of_order(doorkit::kOutOfOrderLine);
    if (stderr_is_callers) {
      ASSERT_EQ(machine.system_log.size(), 1u);
      EXPECT_TRUE(machine.system_log[0].fault);
      EXPECT_NE(machine.system_log[0].text.find(DataPath()), std::string::npos) << machine.system_log[0].text;
      EXPECT_EQ(machine.stderr_text, "");
      EXPECT_NE(machine.line.sent.find(out_of_order), std::string::npos) << machine.line.sent;
    } else {
      EXPECT_TRUE(machine.system_log.empty());
      EXPECT_NE(machine.stderr_text.find(DataPath()), std::string::npos) << machine.stderr_text;
      EXPECT_EQ(machine.line.sent.find(out_of_order), std::string::npos);
    }
    // The report itself never reaches the caller.
    EXPECT_EQ(machine.line.sent.find("100"), std::string::npos) << machine.line.sent;
  }
}

// Before the drop file says who calls, a door started for a caller (no
// /L) on a terminal that is also its standard error is on the caller's
// screen already: a missing configuration goes to the system log too, and
// the caller reads the plain line there. Locally the sysop reads the line.
TEST_F(DoorTest, EarlyFaultOnTheCallersTerminalGoesToTheSystemLog) {
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local);
    doorkit::FakeDoorPlatform machine;
    machine.stderr_stdio_terminal = true;
    doorkit::DoorKit k(machine, RealFileSystem());
    DoorState st(k, RealFileSystem());
    st.Args = {dir / "NOPE.TKW"};
    if (local) st.Args.push_back("/L");
    EXPECT_EQ(doorkit::DoorRun(k,
                               [&] {
                                 k.DoorInit();
                                 DoorMain(st);
                               }),
              exit_code::kFileMissing);
    const std::string line = "\xFE Config File: " + (dir / "NOPE.TKW") + " not found.";
    // The terminal, the console until the drop file is read.
    const std::string& shown = machine.console.shown;
    if (local) {
      EXPECT_TRUE(machine.system_log.empty());
      EXPECT_NE(shown.find(line), std::string::npos) << shown;
    } else {
      ASSERT_EQ(machine.system_log.size(), 1u);
      EXPECT_TRUE(machine.system_log[0].fault);
      EXPECT_EQ(machine.system_log[0].text, line);
      EXPECT_EQ(shown.find(line), std::string::npos) << shown;
      EXPECT_NE(shown.find(std::string(doorkit::kOutOfOrderLine)), std::string::npos) << shown;
    }
    EXPECT_EQ(machine.stderr_text, "");
  }
}

// The ordinary ends of a caller's run are no fault: the system log keeps
// their line as news, and the caller gets no out-of-order line.
TEST_F(DoorTest, OrdinaryEndOnTheCallersTerminalIsNews) {
  platform.stderr_stdio_terminal = true;
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), exit_code::kCarrierLost);
  ASSERT_FALSE(platform.system_log.empty());
  EXPECT_FALSE(platform.system_log[0].fault);
  EXPECT_NE(platform.system_log[0].text.find("Carrier Lost"), std::string::npos);
  EXPECT_EQ(Caller().find(std::string(doorkit::kOutOfOrderLine)), std::string::npos);
}

}  // namespace
}  // namespace tkw::door::testing
