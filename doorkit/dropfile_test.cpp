#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/kit_test.h"

namespace tkw::doorkit {
namespace {

using tkw::testing::ScratchDir;
using tkw::testing::WriteBytes;

std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

std::vector<std::string> DorinfoLines(const char* com, const char* first, const char* last, const char* graphics,
                                      const char* security, const char* minutes) {
  return Lines({"The Board", "sam", "sysop", com, "9600 BAUD,N,8,1", "0", first, last, "Springfield, USA", graphics,
                security, minutes, "-1"});
}

// A full DOOR.SYS: 52 lines, of which the kit reads 1, 5, 10, 11, 15, 19, 20.
std::vector<std::string> FullDoorSys(const char* port, const char* name, const char* security,
                                     const char* minutes, const char* graphics) {
  std::vector<std::string> l(52, "0");
  l[0] = port;
  l[4] = "19200";
  l[9] = name;
  l[10] = "Shelbyville";
  l[14] = security;
  l[18] = minutes;
  l[19] = graphics;
  return l;
}

struct ParseCase {
  const char* label;
  DropFileKind kind;
  std::vector<std::string> lines;
  int code;  // 0: read, else the run-time error number
  const char* user;
  const char* baud;
  const char* location;
  int security;
  int minutes;
  bool local;
  int port;
  int ansi;
  int socket;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, FillsTheCallerRecordOrRefuses) {
  const ParseCase& c = GetParam();
  DropFileData d;
  Status s;
  switch (c.kind) {
    case DropFileKind::kDorinfo:
      s = ParseDorinfo(c.lines, "DROP", &d);
      break;
    case DropFileKind::kDoorSys:
      s = ParseDoorSys(c.lines, "DROP", &d);
      break;
    case DropFileKind::kDoor32Sys:
      s = ParseDoor32Sys(c.lines, "DROP", &d);
      break;
  }
  ASSERT_EQ(s.code(), c.code) << s.Report();
  if (c.code != 0) {
    EXPECT_NE(s.cause().find("line"), std::string::npos) << s.Report();
    return;
  }
  EXPECT_EQ(d.UserName, c.user);
  EXPECT_EQ(d.BaudText, c.baud);
  EXPECT_EQ(d.Location, c.location);
  EXPECT_EQ(d.Security, c.security);
  EXPECT_EQ(d.MinutesLeft, c.minutes);
  EXPECT_EQ(d.LocalMode, c.local);
  EXPECT_EQ(d.ComPort, c.port);
  EXPECT_EQ(d.Ansi, c.ansi);
  EXPECT_EQ(d.SocketHandle, c.socket);
}

const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    DropFiles, ParseTable,
    ::testing::Values(
        ParseCase{"DorinfoRemote", DropFileKind::kDorinfo, DorinfoLines("COM2", "JOHN", "o'neil-SMITH", "1", "50", "45"),
                  0, "John O'neil-Smith", "9600 BAUD,N,8,1", "Springfield, USA", 50, 45, false, 1, 1, -1},
        ParseCase{"DorinfoCom0IsLocal", DropFileKind::kDorinfo, DorinfoLines("COM0", "ann", "", "0", "10", "30"), 0,
                  "Ann", "9600 BAUD,N,8,1", "Springfield, USA", 10, 30, true, 0, 0, -1},
        ParseCase{"DorinfoCaseMattersForCom", DropFileKind::kDorinfo,
                  DorinfoLines("com3", "ann", "lee", "1", "10", "30"), 0, "Ann Lee", "9600 BAUD,N,8,1",
                  "Springfield, USA", 10, 30, true, 0, 1, -1},
        ParseCase{"DorinfoCom4", DropFileKind::kDorinfo, DorinfoLines("COM4", "a", "b", "1", " 7 ", "+5"), 0, "A B",
                  "9600 BAUD,N,8,1", "Springfield, USA", 7, 5, false, 3, 1, -1},
        ParseCase{"DorinfoHugeNumbersClamp", DropFileKind::kDorinfo,
                  DorinfoLines("COM1", "a", "b", "1", "-99999999999", "99999"), 0, "A B", "9600 BAUD,N,8,1",
                  "Springfield, USA", -32768, 32767, false, 0, 1, -1},
        ParseCase{"DorinfoShort", DropFileKind::kDorinfo,
                  Lines({"The Board", "sam", "sysop", "COM1", "9600", "0", "a", "b", "x", "1", "10"}),
                  kDropFileShortRead, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"DorinfoEmpty", DropFileKind::kDorinfo, Lines({}), kDropFileShortRead, "", "", "", 0, 0, true, 0, 0,
                  -1},
        ParseCase{"DorinfoMinutesNotANumber", DropFileKind::kDorinfo,
                  DorinfoLines("COM1", "a", "b", "1", "10", "lots"), kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0,
                  -1},
        ParseCase{"DorinfoEmptySecurity", DropFileKind::kDorinfo, DorinfoLines("COM1", "a", "b", "1", "", "5"),
                  kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"FullDoorSys", DropFileKind::kDoorSys, FullDoorSys("COM2:", "mary SMITH", "100", "55", "GR"), 0,
                  "Mary Smith", "19200 BAUD,N,8,1", "Shelbyville", 100, 55, false, 1, 1, -1},
        ParseCase{"FullDoorSysLocal", DropFileKind::kDoorSys, FullDoorSys("COM0:", "x", "1", "2", "G"), 0, "X",
                  "19200 BAUD,N,8,1", "Shelbyville", 1, 2, true, 0, 1, -1},
        ParseCase{"FullDoorSysEmptyGraphicsIsAnsi", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", ""), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 1, -1},
        ParseCase{"FullDoorSysNoGraphics", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", "NG"), 0, "X",
                  "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 0, -1},
        ParseCase{"FullDoorSysGrxIsNotAnsi", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", "GRX"), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 0, -1},
        ParseCase{"FullDoorSysTruncated", DropFileKind::kDoorSys, Lines({"COM1:", "2400", "8", "1", "2400"}),
                  kDropFileShortRead, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysLocal", DropFileKind::kDoorSys, Lines({"Bob Jones", "0", "2400", "30", "G"}), 0,
                  "Bob Jones", "2400 BAUD,N,8,1", "Unknown", 0, 30, true, 0, 1, -1},
        ParseCase{"ShortDoorSysPort2IsRemote", DropFileKind::kDoorSys, Lines({"bob", "2", "2400", "30", "M"}), 0,
                  "bob", "2400 BAUD,N,8,1", "Unknown", 0, 30, false, 1, 0, -1},
        ParseCase{"ShortDoorSysEmptyGraphics", DropFileKind::kDoorSys, Lines({"bob", "0", "2400", "30", ""}), 0, "bob",
                  "2400 BAUD,N,8,1", "Unknown", 0, 30, true, 0, 1, -1},
        ParseCase{"ShortDoorSysBadPort", DropFileKind::kDoorSys, Lines({"bob", "COM", "2400", "30", "G"}),
                  kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysNegativePort", DropFileKind::kDoorSys, Lines({"bob", "-3", "2400", "30", "G"}),
                  kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysTruncated", DropFileKind::kDoorSys, Lines({"bob", "0", "2400"}), kDropFileShortRead,
                  "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"Door32Telnet", DropFileKind::kDoor32Sys,
                  Lines({"2", "7", "38400", "Mystic 1.12", "12", "jane DOE", "JD", "20", "90", "1", "3"}), 0,
                  "Jane Doe", "38400 BAUD,N,8,1", "Unknown", 20, 90, false, 0, 1, 7},
        ParseCase{"Door32Local", DropFileKind::kDoor32Sys,
                  Lines({"0", "-1", "0", "BBS", "1", "jane", "JD", "20", "90", "0"}), 0, "Jane", "0 BAUD,N,8,1",
                  "Unknown", 20, 90, true, 0, 0, -1},
        ParseCase{"Door32Serial", DropFileKind::kDoor32Sys,
                  Lines({"1", "3", "2400", "BBS", "1", "jane", "JD", "20", "90", "2"}), 0, "Jane", "2400 BAUD,N,8,1",
                  "Unknown", 20, 90, false, 0, 1, -1},
        ParseCase{"Door32BadHandle", DropFileKind::kDoor32Sys,
                  Lines({"2", "sock", "2400", "BBS", "1", "jane", "JD", "20", "90", "1"}), kInvalidNumericFormat, "",
                  "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"Door32Truncated", DropFileKind::kDoor32Sys, Lines({"2", "7", "2400", "BBS", "1", "jane"}),
                  kDropFileShortRead, "", "", "", 0, 0, true, 0, 0, -1}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

TEST(DropFileText, OverLongFieldsAreCutToTheirSize) {
  std::vector<std::string> l = DorinfoLines("COM1", "a", "b", "1", "1", "1");
  l[4] = kLong;  // baud text
  l[6] = kLong;  // first name
  l[8] = kLong;  // location
  DropFileData d;
  ASSERT_TRUE(ParseDorinfo(l, "X", &d).ok());
  EXPECT_EQ(d.BaudText.size(), 35u);
  EXPECT_EQ(d.UserName.size(), 35u);
  EXPECT_EQ(d.Location.size(), 255u);
}

TEST(DropFileText, NameCaseAndKind) {
  EXPECT_EQ(NameCase("mary o'neil"), "Mary O'neil");
  EXPECT_EQ(NameCase("JEAN-LUC PICARD"), "Jean-Luc Picard");
  EXPECT_EQ(NameCase("3com"), "3com");
  EXPECT_EQ(NameCase(""), "");
  EXPECT_EQ(DropFileKindOf("C:\\BBS\\door.sys"), DropFileKind::kDoorSys);
  EXPECT_EQ(DropFileKindOf("/srv/bbs/node1/DOOR32.SYS"), DropFileKind::kDoor32Sys);
  EXPECT_EQ(DropFileKindOf("C:\\BBS\\NODE2\\DORINFO2.DEF"), DropFileKind::kDorinfo);
  EXPECT_EQ(DropFileKindOf("C:DOOR.SYS"), DropFileKind::kDoorSys);
  EXPECT_EQ(DropFileKindOf("MYDOOR.SYS"), DropFileKind::kDorinfo);
}

// ---- DoorReadDropFile: the file found on disk, the line chosen ----

class ReadDropFile : public KitTest {
 protected:
  std::string Dir() const { return dir.path() + "/"; }
  ScratchDir dir;
};

constexpr const char kDorinfoText[] =
    "The Board\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nSpringfield\r\n1\r\n50\r\n45\r\n";

TEST_F(ReadDropFile, DorinfoByNodeCharacterIgnoringCaseGivesARemoteStdioCaller) {
  WriteBytes(dir / "dorinfo1.def", kDorinfoText);
  const int code = Run([&] {
    kit.DoorReadDropFile('1', Dir());
    EXPECT_TRUE(kit.DoorFossilPresent());
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kit.DoorUserName, "John Smith");
  EXPECT_EQ(kit.DoorSysopName, "Sam Sysop");
  EXPECT_EQ(kit.DoorMinutesLeft, 45);
  EXPECT_FALSE(kit.DoorLocalMode);
  // A caller through the BBS is on standard input and output, and the
  // terminal is no longer the sysop's console.
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
}

// Standard input and output were never the sysop's screen: the local-only
// output made before the drop file said so (the status bar's blanking of
// rows 1-23) reaches neither side, and only what the caller is sent does.
TEST_F(ReadDropFile, StdioCallerGetsNoneOfTheLocalOnlyOutput) {
  WriteBytes(dir / "DORINFO1.DEF", kDorinfoText);
  kit.DoorStatusLineOn = true;
  const int code = Run([&] {
    kit.DoorClearScreen();
    kit.DoorLocalClearEol();
    kit.DoorReadDropFile('1', Dir());
    kit.DoorWrite({7, 0}, "hello");
    kit.DoorFlush();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(Caller(), "\x1b[0;0;37;40mhello");
}

TEST_F(ReadDropFile, MissingFileIsCode5AndBadDirectoryCode6) {
  EXPECT_EQ(Run([&] { kit.DoorReadDropFile('1', Dir()); }), exit_code::kDropFileMissing);
}

TEST_F(ReadDropFile, DirectoryThatIsAFileOrMissingIsCode6) {
  WriteBytes(dir / "plain", "x");
  EXPECT_EQ(Run([&] { kit.DoorReadDropFile('1', dir / "plain/"); }), exit_code::kDirectoryError);
}

TEST_F(ReadDropFile, MissingDirectoryIsCode6) {
  DoorKit other(platform);
  other.DoorInit();
  EXPECT_EQ(DoorRun(other, [&] { other.DoorReadDropFile('1', dir / "nowhere/"); }), exit_code::kDirectoryError);
}

TEST_F(ReadDropFile, MalformedFileEndsWithItsNumberAndAReportAfterTheExitHook) {
  WriteBytes(dir / "DORINFO1.DEF", "The Board\r\nSam\r\nSysop\r\nCOM1\r\n");
  int hook_calls = 0;
  kit.DoorExitHook = [&](uint8_t code) {
    ++hook_calls;
    EXPECT_EQ(code, kDropFileShortRead);
    kit.DoorWriteConsoleLine("hook line");
  };
  EXPECT_EQ(Run([&] { kit.DoorReadDropFile('1', Dir()); }), kDropFileShortRead);
  EXPECT_EQ(hook_calls, 1);
  const size_t hook = Console().find("hook line");
  const size_t report = Console().find("Runtime error 100");
  ASSERT_NE(report, std::string::npos) << Console();
  EXPECT_LT(hook, report);
  EXPECT_NE(Console().find("line 5"), std::string::npos);
}

TEST_F(ReadDropFile, Door32SocketIsTheLineAndTheTerminalStaysTheConsole) {
  WriteBytes(dir / "DOOR32.SYS", "2\r\n9\r\n38400\r\nBBS\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n1\r\n");
  platform.valid_socket = 9;
  kit.DoorUseDoor32Sys = true;
  EXPECT_EQ(Run([&] {
              kit.DoorReadDropFile('1', Dir());
              EXPECT_TRUE(kit.DoorFossilPresent());
            }),
            0);
  EXPECT_EQ(platform.socket_asked, 9);
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.socket_line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), &platform.console);
  EXPECT_EQ(kit.DoorLocation, "Unknown");
  EXPECT_EQ(kit.DoorBaudText, "38400 BAUD,N,8,1");
}

TEST_F(ReadDropFile, Door32SocketWithoutATerminalHasNoConsole) {
  WriteBytes(dir / "DOOR32.SYS", "2\r\n9\r\n38400\r\nBBS\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n");
  platform.valid_socket = 9;
  platform.stdin_terminal = false;
  kit.DoorUseDoor32Sys = true;
  Run([&] { kit.DoorReadDropFile('1', Dir()); });
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.socket_line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
}

TEST_F(ReadDropFile, Door32HandleThatIsNoSocketFallsBackToStdio) {
  WriteBytes(dir / "door32.sys", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n");
  kit.DoorUseDoor32Sys = true;
  Run([&] { kit.DoorReadDropFile('1', Dir()); });
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
}

TEST_F(ReadDropFile, LocalDoorSysKeepsTheConsoleAndDrawsTheStatusBar) {
  WriteBytes(dir / "DOOR.SYS", "Bob Jones\r\n0\r\n2400\r\n30\r\nG\r\n");
  kit.DoorUseDoorSys = true;
  kit.DoorStatusLineOn = true;
  kit.DoorProgramTitle = " Tackwright v1.50   ";
  Run([&] {
    kit.DoorReadDropFile('1', Dir());
    EXPECT_TRUE(kit.DoorFossilPresent());
  });
  EXPECT_TRUE(kit.DoorLocalMode);
  EXPECT_EQ(platform.stdio_opens, 0);
  EXPECT_EQ(kit.DoorSysopName, "Sysop");
  EXPECT_NE(Console().find("\x1b[24;1H"), std::string::npos);
  // A local log-on: the sysop is at this console, wherever the file says.
  EXPECT_NE(Console().find(" Bob Jones "), std::string::npos);
  EXPECT_EQ(Console().find("Unknown"), std::string::npos);
  EXPECT_NE(Console().find("Tackwright v1.50"), std::string::npos);
}

TEST_F(ReadDropFile, LineThatCannotOpenLeavesTheRunLocal) {
  WriteBytes(dir / "DORINFO1.DEF", kDorinfoText);
  platform.stdio_ok = false;
  Run([&] {
    kit.DoorReadDropFile('1', Dir());
    EXPECT_FALSE(kit.DoorFossilPresent());
    kit.DoorWrite({11, 0}, "warning text");
  });
  EXPECT_TRUE(kit.DoorLocalMode);
  EXPECT_EQ(DoorKitTestPeer::Line(kit), nullptr);
  // The terminal is still the sysop's console and shows what follows.
  EXPECT_EQ(DoorKitTestPeer::Console(kit), &platform.console);
  EXPECT_NE(Console().find("warning text"), std::string::npos);
}

}  // namespace
}  // namespace tkw::doorkit
