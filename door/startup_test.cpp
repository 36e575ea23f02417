// The door's start-up and main flow, run in-process on the kit's fakes, up to
// the point where the header entry takes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "door/startup.h"
#include "tests/support/door_test.h"
#include "tests/support/config_file.h"

namespace tkw::door::testing {
namespace {

constexpr const char kQuestion[] = "Create a new bulletin [N] or edit a previous one [P]? ";

TEST(CommandLineTest, ParametersTable) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    bool local;
    bool fix;
    std::string name;
    CommandLine::Charset charset = CommandLine::Charset::kAsk;
  };
  using enum CommandLine::Charset;
  const Case cases[] = {
      {{}, "", false, false, ""},
      {{"/f", "/l"}, "CONFIG.TKW", true, false, ""},
      {{"-F"}, "CONFIG.TKW", false, false, ""},
      {{"C:\\BBS\\MY.CFG", "/L", "John", "Smith"}, "C:\\BBS\\MY.CFG", true, false, "John Smith"},
      {{"/F", "/L", "Tester"}, "CONFIG.TKW", true, false, "Tester"},
      {{"/F", "/L", "A", "B", "C"}, "CONFIG.TKW", true, false, ""},
      {{"/F", "fix", "John", "Smith"}, "CONFIG.TKW", false, true, ""},
      {{"/F", "other", "John"}, "CONFIG.TKW", false, false, ""},
      // A run-time path is used whole: a board directory on Linux is often
      // longer than the DOS program's 64 characters.
      {{std::string(150, 'x')}, std::string(150, 'x'), false, false, ""},
      // The character set switches stand anywhere after CONFIG and take no
      // other parameter's place.
      {{"/F", "/U"}, "CONFIG.TKW", false, false, "", kUtf8},
      {{"/F", "fix", "-u"}, "CONFIG.TKW", false, true, "", kUtf8},
      {{"/F", "/c", "/L", "John", "Smith"}, "CONFIG.TKW", true, false, "John Smith", kCp437},
      {{"/F", "/L", "John", "-C"}, "CONFIG.TKW", true, false, "John", kCp437},
      {{"/U"}, "/U", false, false, ""},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.ConfigFileName, c.config);
    EXPECT_EQ(cl.LocalMode, c.local);
    EXPECT_EQ(cl.FixRequested, c.fix);
    EXPECT_EQ(cl.LocalUserName, c.name);
    EXPECT_EQ(cl.CallerCharset, c.charset);
  }
}

TEST(CommandLineTest, DropFileAndConnectOptionsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    bool fix;
    std::string drop_file;
    int port;
    std::string error;  // a part of it; "" : none
  };
  const std::string deep = "/home/bbs/enigma-bbs/drop/node12/" + std::string(80, 'd') + "/DOOR.SYS";
  const Case cases[] = {
      {{"/srv/bbs/CONFIG.TKW", "--drop-file", deep}, "/srv/bbs/CONFIG.TKW", false, deep, 0, ""},
      {{"/F", "--drop-file=/drop/node2/DORINFO2.DEF", "FIX"}, "CONFIG.TKW", true, "/drop/node2/DORINFO2.DEF", 0, ""},
      {{"--drop-file", "door32.sys", "/F", "--connect", "40123"}, "CONFIG.TKW", false, "door32.sys", 40123, ""},
      {{"/F", "--connect=1"}, "CONFIG.TKW", false, "", 1, ""},
      {{"/F", "--connect=65535"}, "CONFIG.TKW", false, "", 65535, ""},
      {{"/F", "--drop-file"}, "CONFIG.TKW", false, "", 0, "--drop-file needs a value"},
      {{"/F", "--drop-file="}, "CONFIG.TKW", false, "", 0, "--drop-file needs a value"},
      {{"/F", "--connect", "0"}, "CONFIG.TKW", false, "", 0, "from 1 to 65535"},
      {{"/F", "--connect=65536"}, "CONFIG.TKW", false, "", 0, "from 1 to 65535"},
      {{"/F", "--connect=12ab"}, "CONFIG.TKW", false, "", 0, "\"12ab\""},
      {{"/F", "--connect=-5"}, "CONFIG.TKW", false, "", 0, "from 1 to 65535"},
      {{"/F", "--connect"}, "CONFIG.TKW", false, "", 0, "--connect needs a value"},
      {{"/F", "/L", "--connect=4000"}, "CONFIG.TKW", false, "", 4000, "not /L"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    const std::string label = c.args.size() > 1 ? c.args[1] : "";
    EXPECT_EQ(cl.ConfigFileName, c.config) << label;
    EXPECT_EQ(cl.FixRequested, c.fix) << label;
    EXPECT_EQ(cl.DropFile, c.drop_file) << label;
    if (c.error.empty()) {
      EXPECT_EQ(cl.ConnectPort, c.port) << label;
      EXPECT_EQ(cl.Error, "") << label;
    } else {
      EXPECT_NE(cl.Error.find(c.error), std::string::npos) << label << ": " << cl.Error;
    }
  }
}

// --multinode stands anywhere and takes nothing from the other words; its
// markers are the node's and the caller's, the caller's the same for every
// spelling of one name that owners share, and a node no file name could
// hold names no node marker.
TEST(CommandLineTest, MultiNodeAndItsMarkers) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--multinode", "/F", "FIX"},
                                                std::vector<std::string>{"/F", "FIX", "--multinode"}}) {
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_TRUE(cl.MultiNode);
    EXPECT_EQ(cl.ConfigFileName, "CONFIG.TKW");
    EXPECT_TRUE(cl.FixRequested);
  }
  EXPECT_FALSE(ParseCommandLine({"/F"}).MultiNode);

  const InUseMarkers john = InUseMarkersOf("2", "John Smith");
  EXPECT_EQ(john.node, "INUSE2.TKW");
  EXPECT_TRUE(john.caller.starts_with("INUSE-") && john.caller.ends_with(".TKW")) << john.caller;
  EXPECT_EQ(InUseMarkersOf("7", "JOHN SMITH").caller, john.caller);
  EXPECT_NE(InUseMarkersOf("2", "Ann Lee").caller, john.caller);
  EXPECT_EQ(InUseMarkersOf("b", "x").node, "INUSEB.TKW");
  for (const char* odd : {"", "../1", "1/2", "123456"}) EXPECT_EQ(InUseMarkersOf(odd, "x").node, "") << odd;
}

TEST_F(DoorTest, NoParametersEndsWith13) {
  EXPECT_EQ(Run({}), 13);
  EXPECT_NE(Console().find("\xFE Config File:  not found."), std::string::npos);
}

TEST_F(DoorTest, MissingConfigNamesTheFile) {
  EXPECT_EQ(Run({"C:\\BBS\\MY.CFG", "/L"}), 13);
  EXPECT_NE(Console().find("\xFE Config File: C:\\BBS\\MY.CFG not found."), std::string::npos);
  EXPECT_EQ(platform.console.restores > 0, true);
}

TEST_F(DoorTest, ShortConfigIsARunTimeError) {
  WriteBytes(ConfigPath(), std::string(1000, '\0'));
  EXPECT_EQ(Run({ConfigPath(), "/L"}), 100);
  EXPECT_NE(Console().find("100"), std::string::npos);
  EXPECT_NE(Console().find("CONFIG.TKW"), std::string::npos);
}

// A configuration of garbage names no file to make: the run ends with the
// line naming the field before the marker, the data file or anything else
// is created, and nothing is removed.
TEST_F(DoorTest, GarbageConfigIsRefusedBeforeAnyFileIsMade) {
  WriteBytes(ConfigPath(), std::string(1209, '\xFF'));
  WriteBytes(dir / "WELCOME1.ANS", "old");
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_EQ(Run({ConfigPath(), "/L"}), 100);
  EXPECT_NE(Console().find("Runtime error 100: " + ConfigPath() + ": damaged: Bulletins per User is 65535"),
            std::string::npos)
      << Console();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  EXPECT_EQ(ReadBytes(dir / "WELCOME1.ANS"), "old");
}

TEST_F(DoorTest, MissingDoorSysEndsWith11EvenLocally) {
  cfg.DropFilePath = dir / "DOOR.SYS";
  WriteConfig();
  EXPECT_EQ(RunLocal(), 11);
  EXPECT_NE(Console().find("\xFE " + (dir / "DOOR.SYS") + " file not found."), std::string::npos) << Console();
}

TEST_F(DoorTest, MissingDorinfoEndsWith5) {
  WriteConfig();
  EXPECT_EQ(Run({ConfigPath()}), 5);
  EXPECT_NE(Console().find("\xFE " + (dir / "DORINFO1.DEF") + " file not found."), std::string::npos) << Console();
}

// The report names the drop file the door was given, whatever its kind.
TEST_F(DoorTest, MissingDropFileIsNamedInTheExitLine) {
  WriteConfig();
  std::filesystem::create_directory(dir / "node2");
  for (const std::string name : {"node2/DOOR32.SYS", "node2/DORINFO2.DEF"}) {
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    st.Args = {ConfigPath(), "--drop-file", dir / name};
    EXPECT_EQ(doorkit::DoorRun(k,
                               [&] {
                                 k.DoorInit();
                                 DoorMain(st);
                               }),
              5)
        << name;
    EXPECT_NE(p.console.shown.find("\xFE " + (dir / name) + " file not found."), std::string::npos)
        << p.console.shown;
  }
}

// A drop file or list file of 2 GB (a sparse file, a mistake) is refused
// with its size and the bound, before it is read: the door never holds more
// of it than the bound.
TEST_F(DoorTest, HugeDropAndListFilesAreRefusedWithTheirSize) {
  WriteConfig();
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  for (const char* name : {"DORINFO1.DEF", "TWITUSER.TKW", "BADWORDS.TKW"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    const std::string kept = ReadBytes(path);
    WriteBytes(path, "");
    std::filesystem::resize_file(path, 2'147'483'648u);
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    // The list files' refusals are seen on the local console.
    st.Args = {ConfigPath()};
    if (std::string(name) != "DORINFO1.DEF") st.Args.push_back("/L");
    const int code = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      DoorMain(st);
    });
    EXPECT_EQ(code, 5);
    EXPECT_NE(p.console.shown.find("Runtime error 5: " + path +
                                   ": 2147483648 bytes, more than the 1 MB a drop file or list file may have"),
              std::string::npos)
        << p.console.shown;
    EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
    if (kept.empty()) {
      std::filesystem::remove(path);
    } else {
      WriteBytes(path, kept);
    }
  }
}

// One configuration for every node: the node's drop file on the command
// line, the configured one untouched.
TEST_F(DoorTest, DropFileOptionTakesThePlaceOfTheConfiguredOne) {
  std::filesystem::create_directory(dir / "node2");
  WriteBytes(dir / "node2/DORINFO2.DEF", Dorinfo("COM1", "MARY", "JONES"));
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  Send({"n"});
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath(), "--drop-file=" + (dir / "node2/DORINFO2.DEF")}), 1);
  EXPECT_EQ(kit.DoorUserName, "Mary Jones");
  EXPECT_EQ(state.Config.DropFilePath, cfg.DropFilePath);
  EXPECT_NE(Caller().find("Press a key to continue"), std::string::npos);
}

// A relative drop file in the configuration is taken from the
// configuration's directory, wherever the door was started.
TEST_F(DoorTest, RelativeDropFileIsTakenFromTheConfigurationsDirectory) {
  std::filesystem::create_directory(dir / "node1");
  WriteBytes(dir / "node1/DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  cfg.DropFilePath = "node1/DORINFO1.DEF";
  WriteConfig();
  Send({"n"});
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_EQ(kit.DoorUserName, "John Smith");
  EXPECT_EQ(state.Config.DropFilePath, "node1/DORINFO1.DEF");
}

TEST_F(DoorTest, DropFileDirectoryThatCannotBeEnteredEndsWith6) {
  cfg.DropFilePath = dir / "NOSUCHDIR/DORINFO1.DEF";
  WriteConfig();
  EXPECT_EQ(Run({ConfigPath()}), 6);
}

TEST_F(DoorTest, LocalSysopReachesTheQuestionAndAltHEndsNormally) {
  WriteConfig();
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_NE(Console().find(kQuestion), std::string::npos);
  EXPECT_NE(Console().find("\xFE Normal termination"), std::string::npos);
  EXPECT_EQ(kit.DoorUserName, "Sam Sysop");
  EXPECT_EQ(kit.DoorMinutesLeft, 60);
  EXPECT_TRUE(state.IsSysop);
  EXPECT_EQ(kit.DoorProgramTitle, " Tackwright v1.50   ");
  // The marker went with the run, and so did the data file it created empty.
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
  EXPECT_FALSE(PathExists(DataPath()));
}

TEST_F(DoorTest, LocalTesterNamedOnTheCommandLine) {
  WriteConfig();
  Type({kAltH});
  EXPECT_EQ(RunLocal({"John", "Smith"}), 0);
  EXPECT_EQ(kit.DoorUserName, "John Smith");
  EXPECT_TRUE(state.IsSysop);
  EXPECT_EQ(state.HomeDirectory, dir.path() + "/");
}

TEST_F(DoorTest, FileHeaderCountsTheNewBulletin) {
  WriteBulletins({"A", "B", "C"});
  WriteConfig();
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_EQ(state.FileHeader.BulletinCount, 4);
  EXPECT_EQ(state.Bulletin, BulletinRecord());
  EXPECT_EQ(ReadBytes(DataPath()).size(), 4u * layout::kBulletinRecordSize);
}

// ---- Remote callers through standard input and output ----

TEST_F(DoorTest, RemoteDorinfoCallerIsReadFromTheDropFileDirectory) {
  std::filesystem::create_directory(dir / "NODE2");
  WriteBytes(dir / "NODE2/DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  cfg.DropFilePath = dir / "NODE2/DORINFO2.DEF";
  WriteConfig();
  Send({"n"});
  platform.line.HangUpAt(NextKeyTime());
  // The caller passes the question, then the carrier drops at the banner.
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_EQ(kit.DoorUserName, "John Smith");
  EXPECT_FALSE(state.IsSysop);
  EXPECT_NE(Caller().find(kQuestion), std::string::npos);
  EXPECT_NE(Caller().find("Template row one"), std::string::npos);
  EXPECT_NE(Caller().find("Press a key to continue"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, SysopCallingThroughTheBbsIsNoSysop) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "SAM", "SYSOP"));
  WriteConfig();
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_EQ(kit.DoorUserName, "Sam Sysop");
  EXPECT_FALSE(state.IsSysop);
}

TEST_F(DoorTest, NoAnsiCallerAnsweringNoEndsWith17) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH", "0"));
  WriteConfig();
  Send({"n"});
  EXPECT_EQ(Run({ConfigPath()}), 17);
  EXPECT_NE(Caller().find("Do you have ANSI emulation?"), std::string::npos);
}

TEST_F(DoorTest, NoAnsiCallerAnsweringYesGoesOn) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH", "0"));
  WriteConfig();
  Send({"Y"});
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_EQ(kit.DoorAnsi, 1);
  EXPECT_NE(Caller().find(kQuestion), std::string::npos);
}

TEST_F(DoorTest, AnsiCallerIsNeverAsked) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH", "1"));
  WriteConfig();
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_EQ(Caller().find("ANSI emulation"), std::string::npos);
}

// The caller's character set: the switch decides without asking; without
// one the terminal's answer does, after the ANSI question.
TEST_F(DoorTest, CallersCharacterSetFromTheSwitchOrTheTerminal) {
  const struct {
    const char* what;
    std::vector<std::string> switches;
    const char* ansi;
    const char* answer;
    bool utf8;
    bool asked;
  } cases[] = {
      {"UTF-8 terminal", {}, "1", "\x1b[3;2R", true, true},
      {"PC terminal", {}, "1", "\x1b[3;4R", false, true},
      {"no answer", {}, "1", "", false, true},
      {"asked after the ANSI question", {}, "0", "\x1b[3;2R", true, true},
      {"/U", {"/U"}, "1", "\x1b[3;4R", true, false},
      {"/C", {"/C"}, "1", "\x1b[3;2R", false, false},
  };
  WriteConfig();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH", c.ansi));
    // A run of its own on a machine of its own.
    doorkit::FakeDoorPlatform machine;
    doorkit::DoorKit door_kit{machine, RealFileSystem()};
    DoorState door_state{door_kit, RealFileSystem()};
    machine.line.cursor_report = c.answer;
    int64_t at = machine.clock.now_ms();
    if (std::string(c.ansi) == "0") machine.line.SendAt(at += 200, "Y");
    // Past the longest wait for an answer.
    machine.line.SendAt(at += 800, "n");
    machine.line.HangUpAt(at += 200);
    door_state.Args = {ConfigPath()};
    door_state.Args.insert(door_state.Args.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(doorkit::DoorRun(door_kit, [&] {
                door_kit.DoorInit();
                DoorMain(door_state);
              }),
              1);
    EXPECT_EQ(door_kit.DoorCallerUtf8, c.utf8);
    const std::string& sent = machine.line.sent;
    const size_t probe = sent.find("\x1b[6n");
    EXPECT_EQ(probe != std::string::npos, c.asked);
    if (c.asked && std::string(c.ansi) == "0") {
      EXPECT_GT(probe, sent.find("ANSI emulation"));
    }
    // UTF-8 or not, the question reaches the caller.
    EXPECT_NE(sent.find(kQuestion), std::string::npos);
  }
}

// ---- The kit's watches, honoured wherever the door waits ----

TEST_F(DoorTest, HangUpSignalEndsWith1AndRemovesTheMarker) {
  WriteConfig();
  platform.hangup = true;
  EXPECT_EQ(RunLocal(), 1);
  EXPECT_NE(Console().find("\xFE Carrier Lost"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, BrokenPipeIsALostCarrier) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  platform.line.BreakWrites();
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, MinutesRunningOutEndWith2) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH", "1", "2"));
  WriteConfig();
  EXPECT_EQ(Run({ConfigPath()}), 2);
  EXPECT_EQ(kit.DoorMinutesLeft, 0);
  EXPECT_NE(platform.stderr_text.find("\xFE Time Limit Exceeded"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

// The sysop's console stays beside a caller on a connection of the BBS's.
TEST_F(DoorTest, AltDTakesTheLastMinute) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "SAM", "SYSOP", "1", "1"));
  WriteConfig();
  platform.listening_port = 7000;
  Type({kAltD});
  EXPECT_EQ(Run({ConfigPath(), "FIX", "--connect", "7000"}), 2);
  EXPECT_TRUE(state.FixMode);
}

TEST_F(DoorTest, NoKeyForFiveMinutesEndsWith3) {
  WriteConfig();
  EXPECT_EQ(RunLocal(), 3);
  EXPECT_NE(Console().find("\xFE User Inactivity Timeout"), std::string::npos);
  EXPECT_NE(Console().find(kQuestion), std::string::npos);
}

// ---- FIX mode: the door reads the DORINFO-style file itself ----

TEST_F(DoorTest, FixModeReadsTheDropFile) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("com0", "mary", "o'neil", "0", "33"));
  WriteConfig();
  Send({"P"});  // nothing of hers to edit
  EXPECT_EQ(Run({ConfigPath(), "fix"}), 18);
  EXPECT_TRUE(state.FixMode);
  // COM0 is no sysop at the console: only /L is local.
  EXPECT_FALSE(kit.DoorLocalMode);
  EXPECT_EQ(platform.console.shown, "");
  EXPECT_EQ(kit.DoorUserName, "Mary O'neil");
  EXPECT_EQ(kit.DoorBaudText, "2400 BAUD,N,8,1");
  EXPECT_EQ(kit.DoorLocation, "Springfield");
  EXPECT_EQ(kit.DoorSecurity, 50);
  EXPECT_EQ(kit.DoorMinutesLeft, 33);
  EXPECT_EQ(kit.DoorAnsi, 1);  // never asked in FIX mode
  EXPECT_FALSE(state.IsSysop);
}

TEST_F(DoorTest, FixModeSysopAndTrailingBlank) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM0", "sam", "sysop"));
  WriteConfig();
  Send({"P"});
  EXPECT_EQ(Run({ConfigPath(), "FIX"}), 18);
  EXPECT_TRUE(state.IsSysop);
}

TEST_F(DoorTest, FixModeEmptyLastNameIsNotTheSysop) {
  cfg.SysopName = "Sam";
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM0", "sam", ""));
  WriteConfig();
  Send({"P"});
  EXPECT_EQ(Run({ConfigPath(), "FIX"}), 18);
  EXPECT_EQ(kit.DoorUserName, "Sam ");
  EXPECT_FALSE(state.IsSysop);
}

TEST_F(DoorTest, FixModeBadDropFilesEndWithTheirErrorNumber) {
  struct Case {
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"", 100},
      {"one\r\ntwo\r\n", 100},
      {Dorinfo("COM0", "A", "B", "1", "lots"), 106},
      {tkw::testing::DorinfoText({.bbs = "BBS", .sysop_first = "S", .sysop_last = "S", .com = "COM0", .baud = "2400",
                                  .first = "A", .last = "B", .location = "X", .security = "high", .minutes = "10",
                                  .node_line = false}),
       106},
      {std::string(5000, '\x1a'), 100},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    ConfigRecord conf = cfg;
    conf.DropFilePath = d / "DORINFO1.DEF";
    ASSERT_TRUE(WriteConfigFile(d / "CONFIG.TKW", conf).ok());
    WriteBytes(d / "DORINFO1.DEF", c.bytes);
    st.Args = {d / "CONFIG.TKW", "FIX"};
    const int code = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      DoorMain(st);
    });
    EXPECT_EQ(code, c.code) << c.bytes.substr(0, 40);
    EXPECT_FALSE(PathExists(d / "INUSE.TKW"));
  }
}

TEST_F(DoorTest, FixWithoutTheFileIsTheNormalMode) {
  WriteConfig();
  EXPECT_EQ(Run({ConfigPath(), "FIX"}), 5);
  EXPECT_FALSE(state.FixMode);
}

TEST_F(DoorTest, NoCallersLineGoesOnWithoutOne) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  platform.stdio_ok = false;
  // The terminal stays the sysop's: the warning is read there, ENTER
  // answers it, and the run goes on locally.
  Type({"\r", kAltH});
  EXPECT_EQ(Run({ConfigPath()}), 0);
  EXPECT_TRUE(kit.DoorLocalMode);
  const std::size_t warning = Console().find(
      "\x1b[3;1H\x1b[0;1;36;40m\xFE Warning:  Fossil not detected.  Local mode only until fossil installed!"
      "\r\n\r\n\x1b[0;1;33;40mPress ENTER to continue...");
  ASSERT_NE(warning, std::string::npos) << Console();
  EXPECT_NE(Console().find(kQuestion, warning), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

// ---- The edit list ----

TEST_F(DoorTest, EditListPicksTheCallersBulletinByDisplayNumber) {
  WriteConfig();
  WriteBulletins({"Other", "Someone", "JOHN SMITH"});
  Type({"p", "01\r", kAltH});
  EXPECT_EQ(RunLocal({"John", "Smith"}), 0);
  EXPECT_NE(Console().find("Bulletin: 1   Subject: Subject 3"), std::string::npos);
  EXPECT_EQ(Console().find("Subject 1"), std::string::npos);
  EXPECT_NE(Console().find("Enter bulletin number to edit => "), std::string::npos);
  EXPECT_TRUE(state.EditMode);
  EXPECT_EQ(state.EditRecordNumber, 3);
  EXPECT_EQ(state.Bulletin.UserName, "JOHN SMITH");
  EXPECT_EQ(state.Bulletin, state.EditOriginal);
  EXPECT_EQ(state.FileHeader.BulletinCount, 3);  // the reserved number was taken back
  EXPECT_TRUE(state.OwnBulletinMarks[1]);
  EXPECT_EQ(std::count(state.OwnBulletinMarks.begin(), state.OwnBulletinMarks.end(), true), 1)
      << "the caller's one bulletin listed";
  // The header template and the banner follow the pick.
  EXPECT_NE(Console().find("Template row one"), std::string::npos);
  EXPECT_NE(Console().find("v1.50"), std::string::npos);
}

// Drop-file names lose their control bytes; bulletins stored before that,
// under the name as the drop file had it, are still the caller's.
TEST_F(DoorTest, BulletinsStoredUnderTheRawNameAreStillTheCallers) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JO\x01HN", "SMITH\x1b"));
  cfg.BulletinsPerUser = 1;
  WriteConfig();
  WriteBulletins({"Other", "Jo\x01hn Smith\x1b"});
  Send({"p", "9\r"});
  EXPECT_EQ(Run({ConfigPath()}), 18);
  EXPECT_EQ(kit.DoorUserName, "John Smith");
  EXPECT_EQ(state.OwnBulletinCount, 1);
  EXPECT_NE(Caller().find("Bulletin: 1   Subject: Subject 2"), std::string::npos) << Caller();
  EXPECT_EQ(Caller().find("Subject 1"), std::string::npos);
}

TEST_F(DoorTest, EditListRefusalsEndWith18) {
  struct Case {
    std::vector<std::string> owners;
    std::string answer;
  };
  const Case cases[] = {
      {{}, ""},                                  // nothing stored
      {{"Other", "Someone"}, ""},                // none of the caller's
      {{"Other", "JOHN SMITH"}, "x\r"},          // no number
      {{"Other", "JOHN SMITH"}, "\r"},           // empty answer
      {{"Other", "JOHN SMITH"}, "2\r"},          // not the caller's
      {{"Other", "JOHN SMITH"}, "999\r"},        // not listed at all
      {{"Other", "JOHN SMITH"}, "-1\r"},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    WriteBulletinsAt(d / "BULLETIN.TKW", c.owners);
    if (c.owners.empty()) std::filesystem::remove(d / "BULLETIN.TKW");
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    ASSERT_TRUE(WriteConfigFile(d / "CONFIG.TKW", cfg).ok());
    p.console.TypeAt(1000, "P");
    if (!c.answer.empty()) p.console.TypeAt(2000, c.answer);
    st.Args = {d / "CONFIG.TKW", "/L", "John", "Smith"};
    EXPECT_EQ(doorkit::DoorRun(k, [&] {
                k.DoorInit();
                DoorMain(st);
              }),
              18)
        << c.answer;
    EXPECT_NE(p.console.shown.find("\xFE Error accessing bulletin.  Does not exist!"), std::string::npos);
    EXPECT_FALSE(st.EditMode);
  }
}

TEST_F(DoorTest, EditListRefusalIsShownToTheCaller) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  WriteBulletins({"Other"});
  Send({"P"});
  EXPECT_EQ(Run({ConfigPath()}), 18);
  EXPECT_NE(Caller().find("\xFE Error accessing bulletin.  Does not exist!"), std::string::npos);
  EXPECT_NE(platform.stderr_text.find("\xFE Error accessing bulletin.  Does not exist!"), std::string::npos);
}

TEST_F(DoorTest, OtherKeysChooseANewBulletin) {
  for (const std::string key : {"\r", "N", kDown}) {
    ScratchDir d;
    WriteBulletinsAt(d / "BULLETIN.TKW", {"Sam Sysop"});
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    ASSERT_TRUE(WriteConfigFile(d / "CONFIG.TKW", cfg).ok());
    p.console.TypeAt(1000, key);
    p.console.TypeAt(2000, kAltH);
    st.Args = {d / "CONFIG.TKW", "/L"};
    EXPECT_EQ(doorkit::DoorRun(k, [&] {
                k.DoorInit();
                DoorMain(st);
              }),
              0);
    EXPECT_FALSE(st.EditMode);
    EXPECT_EQ(p.console.shown.find("Enter bulletin number"), std::string::npos);
    EXPECT_EQ(st.FileHeader.BulletinCount, 2);
  }
}

// A data file whose size and count disagree is damaged: the door ends with
// the report before its first question, and the file stays as it was.
TEST_F(DoorTest, ADamagedDataFileEndsTheDoorBeforeItsFirstQuestion) {
  WriteConfig();
  const struct {
    const char* name;
    std::uint16_t count;
    std::string tail;
  } cases[] = {
      {"count below the records", 1, ""},
      {"count 0 before three records", 0, ""},
      {"count above the records", 5, ""},
      {"count right, a torn record behind", 3, std::string(700, 'x')},
  };
  for (const auto& c : cases) {
    WriteBulletins({"Sam Sysop", "Sam Sysop", "Sam Sysop"}, c.count);
    const std::string before = ReadBytes(DataPath()) + c.tail;
    WriteBytes(DataPath(), before);
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k{p, RealFileSystem()};
    DoorState st{k, RealFileSystem()};
    st.Args = {ConfigPath(), "/L"};
    const int code = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      DoorMain(st);
    });
    EXPECT_EQ(code, 100) << c.name;
    EXPECT_NE(p.console.shown.find("Runtime error 100: "), std::string::npos) << c.name;
    EXPECT_NE(p.console.shown.find("damaged"), std::string::npos) << c.name;
    EXPECT_EQ(p.console.shown.find("Create a new bulletin"), std::string::npos) << c.name;
    EXPECT_EQ(ReadBytes(DataPath()), before) << c.name;
    EXPECT_FALSE(PathExists(dir / "INUSE.TKW")) << c.name;
  }
}

}  // namespace
}  // namespace tkw::door::testing
