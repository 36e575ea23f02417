#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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
  DoorCaller d;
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
        ParseCase{"DorinfoCom0IsStillACaller", DropFileKind::kDorinfo, DorinfoLines("COM0", "ann", "", "0", "10", "30"),
                  0, "Ann", "9600 BAUD,N,8,1", "Springfield, USA", 10, 30, false, 0, 0, -1},
        ParseCase{"DorinfoCaseMattersForCom", DropFileKind::kDorinfo,
                  DorinfoLines("com3", "ann", "lee", "1", "10", "30"), 0, "Ann Lee", "9600 BAUD,N,8,1",
                  "Springfield, USA", 10, 30, false, 0, 1, -1},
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
        ParseCase{"FullDoorSysCom0IsStillACaller", DropFileKind::kDoorSys, FullDoorSys("COM0:", "x", "1", "2", "G"), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 1, -1},
        // WWIV writes the port without its colon.
        ParseCase{"FullDoorSysPortWithoutColon", DropFileKind::kDoorSys, FullDoorSys("COM1", "grace HOPPER", "50", "60",
                                                                                      "GR"),
                  0, "Grace Hopper", "19200 BAUD,N,8,1", "Shelbyville", 50, 60, false, 0, 1, -1},
        ParseCase{"FullDoorSysLowerCasePortThird", DropFileKind::kDoorSys, FullDoorSys(" com3 ", "x", "1", "2", "GR"),
                  0, "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 1, -1},
        // Twenty lines or more are the full form whatever line 1 holds.
        ParseCase{"FullDoorSysUnknownPortLine", DropFileKind::kDoorSys, FullDoorSys("TCP", "x", "1", "2", "GR"), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 1, -1},
        ParseCase{"FullDoorSysMinutesNotANumber", DropFileKind::kDoorSys, FullDoorSys("COM1", "x", "1", "soon", "GR"),
                  kInvalidNumericFormat, "", "", "", 0, 0, false, 0, 0, -1},
        // A port on line 1 is the full form: cut short, it is refused, never
        // read as a caller named "COM1".
        ParseCase{"PortLineInAShortFile", DropFileKind::kDoorSys, Lines({"COM1", "0", "2400", "30", "G"}),
                  kDropFileShortRead, "", "", "", 0, 0, false, 0, 0, -1},
        ParseCase{"TwelveLinesFitNoForm", DropFileKind::kDoorSys,
                  Lines({"bob", "0", "2400", "30", "G", "x", "x", "x", "x", "x", "x", "x"}), kInvalidNumericFormat, "",
                  "", "", 0, 0, false, 0, 0, -1},
        ParseCase{"EmptyDoorSys", DropFileKind::kDoorSys, Lines({"", ""}), kDropFileShortRead, "", "", "", 0, 0, false,
                  0, 0, -1},
        ParseCase{"FullDoorSysEmptyGraphicsIsAnsi", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", ""), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 1, -1},
        ParseCase{"FullDoorSysNoGraphics", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", "NG"), 0, "X",
                  "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 0, -1},
        ParseCase{"FullDoorSysGrxIsNotAnsi", DropFileKind::kDoorSys, FullDoorSys("COM1:", "x", "1", "2", "GRX"), 0,
                  "X", "19200 BAUD,N,8,1", "Shelbyville", 1, 2, false, 0, 0, -1},
        ParseCase{"FullDoorSysTruncated", DropFileKind::kDoorSys, Lines({"COM1:", "2400", "8", "1", "2400"}),
                  kDropFileShortRead, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysPort0IsStillACaller", DropFileKind::kDoorSys,
                  Lines({"Bob Jones", "0", "2400", "30", "G"}), 0, "Bob Jones", "2400 BAUD,N,8,1", "Unknown", 0, 30,
                  false, 0, 1, -1},
        ParseCase{"ShortDoorSysTrailingEmptyLines", DropFileKind::kDoorSys,
                  Lines({"Bob Jones", "0", "2400", "30", "G", "", ""}), 0, "Bob Jones", "2400 BAUD,N,8,1", "Unknown",
                  0, 30, false, 0, 1, -1},
        ParseCase{"ShortDoorSysPort2IsRemote", DropFileKind::kDoorSys, Lines({"bob", "2", "2400", "30", "M"}), 0,
                  "bob", "2400 BAUD,N,8,1", "Unknown", 0, 30, false, 1, 0, -1},
        ParseCase{"ShortDoorSysEmptyGraphics", DropFileKind::kDoorSys, Lines({"bob", "0", "2400", "30", ""}), 0, "bob",
                  "2400 BAUD,N,8,1", "Unknown", 0, 30, false, 0, 1, -1},
        ParseCase{"ShortDoorSysBadPort", DropFileKind::kDoorSys, Lines({"bob", "COM", "2400", "30", "G"}),
                  kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysNegativePort", DropFileKind::kDoorSys, Lines({"bob", "-3", "2400", "30", "G"}),
                  kInvalidNumericFormat, "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"ShortDoorSysTruncated", DropFileKind::kDoorSys, Lines({"bob", "0", "2400"}), kDropFileShortRead,
                  "", "", "", 0, 0, true, 0, 0, -1},
        ParseCase{"Door32Telnet", DropFileKind::kDoor32Sys,
                  Lines({"2", "7", "38400", "Mystic 1.12", "12", "jane DOE", "JD", "20", "90", "1", "3"}), 0,
                  "Jane Doe", "38400 BAUD,N,8,1", "Unknown", 20, 90, false, 0, 1, 7},
        // Comm type 0 is what BBS packages write for a door on standard I/O.
        ParseCase{"Door32CommType0IsStillACaller", DropFileKind::kDoor32Sys,
                  Lines({"0", "-1", "0", "BBS", "1", "jane", "JD", "20", "90", "0"}), 0, "Jane", "0 BAUD,N,8,1",
                  "Unknown", 20, 90, false, 0, 0, -1},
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
  DoorCaller d;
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

TEST(DropFileText, ControlBytesLeaveEveryTextLine) {
  // What a hostile BBS user record could put into a drop file: a screen
  // clear, a title change and a bell around the name.
  const std::string evil = "\x1b[2J \x1b]0;owned\x07 JOHN\x7f\xff\t";
  const std::string clean = "[2J ]0;owned JOHN";
  EXPECT_EQ(DropFileText(evil), clean);
  EXPECT_EQ(DropFileText("J\xe9r\xf4me"), "J\xe9r\xf4me");  // CP437 letters stay

  struct Case {
    const char* label;
    DropFileKind kind;
    std::vector<std::string> lines;
  };
  std::vector<std::string> dorinfo_first = DorinfoLines("COM1", "x", "doe", "1", "1", "1");
  dorinfo_first[6] = evil;
  std::vector<std::string> dorinfo_last = DorinfoLines("COM1", "jane", "x", "1", "1", "1");
  dorinfo_last[7] = evil;
  dorinfo_last[8] = evil;
  std::vector<std::string> full = FullDoorSys("COM1:", "x", "1", "1", "GR");
  full[9] = evil;
  full[10] = evil;
  std::vector<std::string> door32 = {"2", "-1", "38400", "BBS", "1", "x", "JD", "20", "90", "1"};
  door32[5] = evil;
  const Case cases[] = {
      {"dorinfo first name", DropFileKind::kDorinfo, dorinfo_first},
      {"dorinfo last name and location", DropFileKind::kDorinfo, dorinfo_last},
      {"full door.sys name and location", DropFileKind::kDoorSys, full},
      {"short door.sys name", DropFileKind::kDoorSys, {evil, "0", "2400", "30", "G"}},
      {"door32.sys name", DropFileKind::kDoor32Sys, door32},
  };
  for (const Case& c : cases) {
    DoorCaller d;
    Status st;
    if (c.kind == DropFileKind::kDorinfo) st = ParseDorinfo(c.lines, "DROP", &d);
    if (c.kind == DropFileKind::kDoorSys) st = ParseDoorSys(c.lines, "DROP", &d);
    if (c.kind == DropFileKind::kDoor32Sys) st = ParseDoor32Sys(c.lines, "DROP", &d);
    ASSERT_TRUE(st.ok()) << c.label << ": " << st.Report();
    for (const std::string* text : {&d.UserName, &d.Location, &d.BbsName, &d.SysopName, &d.BaudText}) {
      for (char ch : *text) {
        const auto b = static_cast<uint8_t>(ch);
        EXPECT_TRUE(b >= 32 && b != 127 && b != 255) << c.label << ": byte " << int(b) << " in \"" << *text << "\"";
      }
    }
    EXPECT_NE(d.UserName.find("owned"), std::string::npos) << c.label << ": " << d.UserName;
  }
}

// The door's FIX reading of a DORINFO-style file.
TEST(DropFileText, FixReadingCutsFieldsAndClampsNumbers) {
  std::vector<std::string> lines{"BBS", "S", "S", "Com0", std::string(40, 'b'), "0", std::string(30, 'f'),
                                 std::string(30, 'l'), std::string(300, 'x'), "garbage", " 99999999999 ",
                                 "-70000"};
  DoorCaller d;
  ASSERT_TRUE(ParseFixDropFile(lines, "D.DEF", &d).ok());
  EXPECT_FALSE(d.LocalMode);  // COM0 or not, only /L is local
  EXPECT_EQ(d.BaudText.size(), 35u);
  EXPECT_EQ(d.UserName, "F" + std::string(29, 'f') + " " + "Llll");
  EXPECT_EQ(d.Location.size(), 255u);
  EXPECT_EQ(d.Security, 32767);
  EXPECT_EQ(d.MinutesLeft, -32768);
  EXPECT_EQ(d.Ansi, 1);
  lines[3] = "COM1";
  ASSERT_TRUE(ParseFixDropFile(lines, "D.DEF", &d).ok());
  EXPECT_FALSE(d.LocalMode);
  // Numbers read as the kit reads them in every drop file: tabs count as blanks.
  lines[10] = "\t20\t";
  ASSERT_TRUE(ParseFixDropFile(lines, "D.DEF", &d).ok());
  EXPECT_EQ(d.Security, 20);
  lines[11] = "soon";
  const Status bad = ParseFixDropFile(lines, "D.DEF", &d);
  EXPECT_EQ(bad.code(), kInvalidNumericFormat);
  EXPECT_NE(bad.Report().find("line 12"), std::string::npos) << bad.Report();
  // Control bytes leave the name lines here too.
  lines[11] = "5";
  lines[6] = "\x1b[2Jmary\x07";
  lines[7] = "o'neil\xff";
  ASSERT_TRUE(ParseFixDropFile(lines, "D.DEF", &d).ok());
  EXPECT_EQ(d.UserName, "[2Jmary O'neil");
  EXPECT_EQ(ParseFixDropFile({"only", "four", "lines", "COM0"}, "D.DEF", &d).code(), kDropFileShortRead);
}

TEST(DropFileCandidates, TheNodesDorinfoAsNamedThenTheFirstNodes) {
  struct Case {
    std::string path;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {"/srv/bbs/drop/node2/DORINFO2.DEF", {"/srv/bbs/drop/node2/DORINFO2.DEF", "/srv/bbs/drop/node2/DORINFO1.DEF"}},
      {"/srv/bbs/drop/node2/dorinfo2.def", {"/srv/bbs/drop/node2/dorinfo2.def", "/srv/bbs/drop/node2/DORINFO1.DEF"}},
      {"DORINFOA.DEF", {"DORINFOA.DEF", "DORINFO1.DEF"}},
      {"C:\\BBS\\NODE2\\DORINFOz.DEF", {"C:\\BBS\\NODE2\\DORINFOz.DEF", "C:\\BBS\\NODE2\\DORINFO1.DEF"}},
      {"/srv/bbs/DORINFO1.DEF", {"/srv/bbs/DORINFO1.DEF"}},
      // Not a node's name: the first node's file in that directory, as ever.
      {"/srv/bbs/node1/DORINFO12.DEF", {"/srv/bbs/node1/DORINFO1.DEF"}},
      {"/srv/bbs/node1/DORINFO_.DEF", {"/srv/bbs/node1/DORINFO1.DEF"}},
      {"/srv/bbs/node1/DOOR.", {"/srv/bbs/node1/DORINFO1.DEF"}},
      {"/srv/bbs/node1/", {"/srv/bbs/node1/DORINFO1.DEF"}},
      {"", {"DORINFO1.DEF"}},
      {"/srv/bbs/node1/door.sys", {"/srv/bbs/node1/door.sys"}},
      {"/srv/bbs/node1/Door32.Sys", {"/srv/bbs/node1/Door32.Sys"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileCandidates(c.path), c.tried) << c.path;
}

// ---- DoorReadDropFile: the file found on disk, the line chosen ----

// The flow's way with the read: an end handed back is taken at once.
void ReadOrEnd(DoorKit& kit, const std::string& path) {
  if (const std::optional<EndReason> end = kit.DoorReadDropFile(path)) kit.DoorEndFor(*end);
}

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
    ReadOrEnd(kit, Dir() + "DORINFO1.DEF");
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
    ReadOrEnd(kit, Dir() + "DORINFO1.DEF");
    kit.DoorWrite({7, 0}, "hello");
    kit.DoorFlush();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(Caller(), "\x1b[0;0;37;40mhello");
}

// The read only says what it came to; ending the run is the flow's to do.
TEST_F(ReadDropFile, ReadHandsBackTheEndWithoutEndingTheRun) {
  int hook_calls = 0;
  kit.DoorExitHook = [&](const EndReason&) { ++hook_calls; };
  const std::optional<EndReason> missing = kit.DoorReadDropFile(Dir() + "DORINFO1.DEF");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->code, exit_code::kDropFileMissing);
  EXPECT_TRUE(missing->failure.ok());
  WriteBytes(dir / "DORINFO1.DEF", "The Board\r\n");
  const std::optional<EndReason> short_file = kit.DoorReadDropFile(Dir() + "DORINFO1.DEF");
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->code, kDropFileShortRead);
  EXPECT_EQ(short_file->failure.code(), kDropFileShortRead);
  EXPECT_FALSE(kit.DoorEnding());
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(ReadDropFile, MissingFileIsCode5AndBadDirectoryCode6) {
  EXPECT_EQ(Run([&] { ReadOrEnd(kit, Dir() + "DORINFO1.DEF"); }), exit_code::kDropFileMissing);
  EXPECT_EQ(kit.DoorDropFileName(), Dir() + "DORINFO1.DEF");
}

// Node 2's file is read as named; a BBS that writes DORINFO1.DEF on every
// node still works when the configuration names the node's file.
TEST_F(ReadDropFile, NodesDorinfoAsNamedOrTheFirstNodesBesideIt) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, const char*>> files;  // name, first name in it
    int code;
    const char* user;
    const char* named;  // what DoorDropFileName names
  };
  const std::string node2 = std::string(kDorinfoText).replace(std::string(kDorinfoText).find("JOHN"), 4, "MARY");
  const Case cases[] = {
      {"node 2's own", {{"DORINFO2.DEF", node2.c_str()}, {"DORINFO1.DEF", kDorinfoText}}, 0, "Mary Smith", "DORINFO2.DEF"},
      {"the first node's beside it", {{"DORINFO1.DEF", kDorinfoText}}, 0, "John Smith", "DORINFO1.DEF"},
      {"in another letter case", {{"dorinfo2.def", node2.c_str()}}, 0, "Mary Smith", "dorinfo2.def"},
      {"neither", {}, exit_code::kDropFileMissing, "", "DORINFO2.DEF"},
  };
  for (const Case& c : cases) {
    ScratchDir here;
    for (const auto& [name, text] : c.files) WriteBytes(here / name, text);
    FakeDoorPlatform machine;
    DoorKit k(machine, RealFileSystem());
    k.DoorInit();
    EXPECT_EQ(DoorRun(k, [&] { ReadOrEnd(k, here / "DORINFO2.DEF"); }), c.code) << c.label;
    EXPECT_EQ(k.DoorUserName, c.user) << c.label;
    EXPECT_EQ(k.DoorDropFileName(), here / c.named) << c.label;
  }
}

// A fault in the file is reported under the name the file has on disk.
TEST_F(ReadDropFile, ReportNamesTheFileAsFound) {
  WriteBytes(dir / "DORINFO1.DEF",
             "BBS\r\nS\r\nS\r\nCOM1\r\n2400\r\n0\r\nA\r\nB\r\nX\r\n1\r\nlots\r\n10\r\n");
  platform.has_console = true;
  EXPECT_EQ(Run([&] { ReadOrEnd(kit, Dir() + "dorinfo1.def"); }), kInvalidNumericFormat);
  EXPECT_NE(Console().find("DORINFO1.DEF: line 11"), std::string::npos) << Console();
  EXPECT_EQ(Console().find("dorinfo1.def"), std::string::npos) << Console();
}

// The BBS listens on a port of its own and the door connects to it; the
// drop file still names the caller.
TEST_F(ReadDropFile, ConnectPortIsTheLineAndNobodyThereIsALostCaller) {
  WriteBytes(dir / "door32.sys", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n");
  platform.listening_port = 4321;
  platform.stdin_terminal = false;
  kit.DoorConnectPort = 4321;
  EXPECT_EQ(Run([&] {
              ReadOrEnd(kit, Dir() + "DOOR32.SYS");
              EXPECT_TRUE(kit.DoorFossilPresent());
              kit.DoorWrite({7, 0}, "hi");
              kit.DoorFlush();
            }),
            0);
  EXPECT_EQ(platform.connect_asked, 4321);
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.socket_line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
  EXPECT_EQ(kit.DoorUserName, "Jane Doe");
  EXPECT_NE(platform.socket_line.sent.find("hi"), std::string::npos);

  // A local log-on in the drop file changes nothing: the BBS opened the
  // port for a caller.
  FakeDoorPlatform refused;
  DoorKit other(refused, RealFileSystem());
  other.DoorInit();
  WriteBytes(dir / "DOOR.SYS", "Bob Jones\r\n0\r\n2400\r\n30\r\nG\r\n");
  other.DoorConnectPort = 4321;
  EXPECT_EQ(DoorRun(other, [&] { ReadOrEnd(other, Dir() + "DOOR.SYS"); }), exit_code::kCarrierLost);
  // The sysop's console (here the terminal) tells why.
  EXPECT_NE(refused.console.shown.find("No connection to 127.0.0.1 port 4321: Connection refused"),
            std::string::npos)
      << refused.console.shown;
}

TEST_F(ReadDropFile, ClosedConnectionIsALostCallerWithALine) {
  WriteBytes(dir / "DORINFO1.DEF", kDorinfoText);
  platform.listening_port = 4321;
  platform.has_console = false;
  kit.DoorInit();
  kit.DoorConnectPort = 4321;
  platform.socket_line.HangUpAt(At(1000));
  EXPECT_EQ(Run([&] {
              ReadOrEnd(kit, Dir() + "DORINFO1.DEF");
              kit.DoorGetKey();
            }),
            exit_code::kCarrierLost);
  EXPECT_NE(platform.stderr_text.find("Connection to 127.0.0.1 port 4321 closed"), std::string::npos)
      << platform.stderr_text;
}

// A BBS that runs the door on a pseudo-terminal hands it that terminal as
// standard error as well: the exit line would be the caller's to see.
TEST_F(ReadDropFile, ExitLineStaysOffTheCallersOwnTerminal) {
  for (const bool same_terminal : {true, false}) {
    FakeDoorPlatform machine;
    machine.stderr_stdio_terminal = same_terminal;
    DoorKit k(machine, RealFileSystem());
    k.DoorInit();
    WriteBytes(dir / "DORINFO1.DEF", kDorinfoText);
    k.DoorExitHook = [&](const EndReason&) { k.DoorWriteConsoleLine("\xfe Normal termination"); };
    EXPECT_EQ(DoorRun(k, [&] { ReadOrEnd(k, Dir() + "DORINFO1.DEF"); }), 0);
    EXPECT_EQ(machine.stderr_text.find("Normal termination") != std::string::npos, !same_terminal)
        << machine.stderr_text;
    EXPECT_EQ(machine.line.sent.find("Normal termination"), std::string::npos);
  }
}

TEST_F(ReadDropFile, DirectoryThatIsAFileOrMissingIsCode6) {
  WriteBytes(dir / "plain", "x");
  EXPECT_EQ(Run([&] { ReadOrEnd(kit, dir / "plain/DORINFO1.DEF"); }), exit_code::kDirectoryError);
}

TEST_F(ReadDropFile, MissingDirectoryIsCode6) {
  DoorKit other(platform, RealFileSystem());
  other.DoorInit();
  EXPECT_EQ(DoorRun(other, [&] { ReadOrEnd(other, dir / "nowhere/DORINFO1.DEF"); }), exit_code::kDirectoryError);
}

TEST_F(ReadDropFile, MalformedFileEndsWithItsNumberAndAReportAfterTheExitHook) {
  WriteBytes(dir / "DORINFO1.DEF", "The Board\r\nSam\r\nSysop\r\nCOM1\r\n");
  int hook_calls = 0;
  kit.DoorExitHook = [&](const EndReason& end) {
    ++hook_calls;
    EXPECT_EQ(end.code, kDropFileShortRead);
    EXPECT_FALSE(end.failure.ok());
    kit.DoorWriteConsoleLine("hook line");
  };
  EXPECT_EQ(Run([&] { ReadOrEnd(kit, Dir() + "DORINFO1.DEF"); }), kDropFileShortRead);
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
  EXPECT_EQ(Run([&] {
              ReadOrEnd(kit, Dir() + "DOOR32.SYS");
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
  Run([&] { ReadOrEnd(kit, Dir() + "DOOR32.SYS"); });
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.socket_line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
}

TEST_F(ReadDropFile, Door32HandleThatIsNoSocketFallsBackToStdio) {
  WriteBytes(dir / "door32.sys", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\njane doe\r\nJD\r\n20\r\n90\r\n1\r\n");
  Run([&] { ReadOrEnd(kit, Dir() + "DOOR32.SYS"); });
  EXPECT_EQ(DoorKitTestPeer::Line(kit), &platform.line);
  EXPECT_EQ(DoorKitTestPeer::Console(kit), nullptr);
}

// A drop file that names no port (COM0, port 0, comm type 0) is what a BBS
// on Linux writes for a door on standard input and output: the caller is
// there, and the terminal is no sysop's console, so it gets no status bar
// (nor, with no console, any sysop key).
TEST_F(ReadDropFile, DropFilesThatSayLocalStillGiveAStdioCaller) {
  const struct {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"DOOR.SYS", "Bob Jones\r\n0\r\n2400\r\n30\r\nG\r\n"},
      {"DORINFO1.DEF", "The Board\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD\r\n0\r\nBOB\r\nJONES\r\nHere\r\n1\r\n5\r\n30\r\n"},
      {"DOOR32.SYS", "0\r\n-1\r\n0\r\nBBS\r\n1\r\nbob jones\r\nbob\r\n5\r\n30\r\n1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoorPlatform p;
    DoorKit k(p, RealFileSystem());
    k.DoorInit();
    ScratchDir d;
    WriteBytes(d / c.name, c.bytes);
    k.DoorStatusLineOn = true;
    k.DoorProgramTitle = " Tackwright v1.50   ";
    DoorRun(k, [&] {
      ReadOrEnd(k, d / c.name);
      EXPECT_TRUE(k.DoorFossilPresent());
      k.DoorWrite({7, 0}, "hello");
    });
    EXPECT_FALSE(k.DoorLocalMode);
    EXPECT_EQ(k.DoorUserName, "Bob Jones");
    EXPECT_EQ(k.DoorMinutesLeft, 30);
    EXPECT_EQ(DoorKitTestPeer::Line(k), &p.line);
    EXPECT_EQ(DoorKitTestPeer::Console(k), nullptr);
    EXPECT_EQ(p.console.shown, "");
    EXPECT_NE(p.line.sent.find("hello"), std::string::npos);
    EXPECT_EQ(p.line.sent.find("Tackwright v1.50"), std::string::npos) << p.line.sent;
    EXPECT_EQ(p.line.sent.find("\x1b[24;1H"), std::string::npos) << p.line.sent;
  }
}

// The drop files as BBS packages wrote them, byte for byte: who calls, with
// how many minutes, on which line. Synchronet's DOOR.SYS and DORINFO name
// the caller by alias, its DOOR32.SYS by real name.
TEST_F(ReadDropFile, PackagesDropFilesNameTheRightCallerOnTheRightLine) {
  const std::string fixtures = std::string(TKW_SOURCE_DIR) + "/tests/door/drop_files/";
  const struct {
    const char* fixture;
    const char* name;  // as the door is given it
    const char* user;
    int minutes;
    int security;
    bool socket;
    const char* node;  // what --multinode marks
  } cases[] = {
      {"synchronet-node1-DOOR.SYS", "DOOR.SYS", "Grace", 239, 50, false, "1"},
      {"synchronet-node1-DOOR32.SYS-socket", "DOOR32.SYS", "Grace Hopper", 238, 50, true, "1"},
      {"synchronet-node1-DOOR32.SYS-stdio", "DOOR32.SYS", "Grace Hopper", 238, 50, false, "1"},
      {"synchronet-node1-DORINFO1.DEF", "DORINFO1.DEF", "Charles Babbage", 239, 50, false, "1"},
      {"synchronet-node2-DORINFO2.DEF", "DORINFO2.DEF", "Grace", 239, 50, false, "2"},
      {"wwiv-node2-DOOR.SYS", "DOOR.SYS", "Grace Hopper", 239, 50, false, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    FakeDoorPlatform p;
    p.valid_socket = 14;  // the handle Synchronet's socket file names
    p.stdin_terminal = false;
    DoorKit k(p, RealFileSystem());
    k.DoorInit();
    ScratchDir d;
    WriteBytes(d / c.name, tkw::testing::ReadBytes(fixtures + c.fixture));
    const int code = DoorRun(k, [&] {
      ReadOrEnd(k, d / c.name);
      EXPECT_TRUE(k.DoorFossilPresent());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(k.DoorUserName, c.user);
    EXPECT_EQ(k.DoorMinutesLeft, c.minutes);
    EXPECT_EQ(k.DoorSecurity, c.security);
    EXPECT_EQ(k.DoorNode, c.node);
    EXPECT_EQ(k.DoorAnsi, 1);
    EXPECT_FALSE(k.DoorLocalMode);
    EXPECT_EQ(DoorKitTestPeer::Line(k), c.socket ? &p.socket_line : &p.line);
    EXPECT_EQ(DoorKitTestPeer::Console(k), nullptr);
  }
}

TEST_F(ReadDropFile, LineThatCannotOpenLeavesTheRunLocal) {
  WriteBytes(dir / "DORINFO1.DEF", kDorinfoText);
  platform.stdio_ok = false;
  Run([&] {
    ReadOrEnd(kit, Dir() + "DORINFO1.DEF");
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
