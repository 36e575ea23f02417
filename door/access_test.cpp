// Access checks and word lists: the twit list, the two limits, the in-use
// marker, the sysop's Alt-L and the bad-word test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "door/access.h"
#include "tests/support/door_test.h"
#include "tests/support/config_file.h"

namespace tkw::door::testing {
namespace {

constexpr const char kQuestion[] = "Create a new bulletin [N] or edit a previous one [P]? ";

TEST(TwitListTest, ExactNamesOnly) {
  struct Case {
    std::string line;
    bool match;
  };
  const Case cases[] = {
      {"JOHN SMITH", true}, {"john smith", true}, {"John Smith ", false},
      {"John", false},      {"", false},           {"John Smith" + std::string(30, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TwitListNames({c.line}, "John Smith"), c.match) << c.line;
  // Listed by Alt-L before drop-file names lost their control bytes.
  EXPECT_TRUE(TwitListNames({"Jo\x01hn Smith\x1b"}, "John Smith"));
  // Only the first 35 characters of a line count.
  const std::string name35(35, 'A');
  EXPECT_TRUE(TwitListNames({name35 + "tail"}, name35));
  EXPECT_TRUE(TwitListNames({""}, ""));
}

TEST(BadWordTest, TableAndSubstrings) {
  const auto table = BadWordTable({"darn", "heck of a", "0123456789abcdefghij"});
  EXPECT_EQ(table[1], "DARN");
  EXPECT_EQ(table[3], "0123456789ABCDE");
  struct Case {
    std::string text;
    bool clean;
  };
  const Case cases[] = {
      {"darn it", false}, {"DARNED", false},   {"a heck of a day", false}, {"heckofa", true},
      {"nice day", true}, {"0123456789abcde!", false}, {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(TextIsClean(table, c.text), c.clean) << c.text;
}

TEST(BadWordTest, BlankLineEndsTheListAndTheTableHoldsFifty) {
  EXPECT_TRUE(TextIsClean(BadWordTable({"A", "", "B"}), "B"));
  EXPECT_FALSE(TextIsClean(BadWordTable({"A", "", "B"}), "A"));
  EXPECT_TRUE(TextIsClean(BadWordTable({}), "anything"));
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("W" + std::to_string(i) + "X");
  const auto table = BadWordTable(many);
  EXPECT_EQ(table[50], "W49X");
  EXPECT_FALSE(TextIsClean(table, "w49x"));
  EXPECT_TRUE(TextIsClean(table, "w50x"));
}

// Whatever line ends the sysop's editor wrote: CR LF, LF or CR alone (read
// as one line, the list would hold a single long entry that no text meets).
TEST_F(DoorTest, BadWordFileIsLoadedAtStart) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    WriteBytes(dir / "BADWORDS.TKW", std::string("darn") + end + "heck" + end);
    WriteConfig();
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k{p, RealFileSystem()};
    DoorState st{k, RealFileSystem()};
    st.Args = {ConfigPath(), "/L"};
    p.console.TypeAt(200, kAltH);
    EXPECT_EQ(doorkit::DoorRun(k,
                               [&] {
                                 k.DoorInit();
                                 DoorMain(st);
                               }),
              0);
    EXPECT_TRUE(st.BadWordsLoaded);
    EXPECT_FALSE(IsCleanText(st, "Darn it"));
    EXPECT_FALSE(IsCleanText(st, "what the heck"));
    EXPECT_TRUE(IsCleanText(st, "fine"));
  }
}

TEST_F(DoorTest, EmptyOrMissingBadWordFilePassesEverything) {
  WriteConfig();
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_FALSE(state.BadWordsLoaded);
  EXPECT_TRUE(IsCleanText(state, "darn"));

  state.BadWordsLoaded = true;  // an empty file loads no words
  state.BadWordList = BadWordTable({});
  EXPECT_TRUE(IsCleanText(state, "darn"));
}

TEST_F(DoorTest, TwitListedCallerIsRefusedWith16) {
  WriteBytes(dir / "TWITUSER.TKW", "someone else\r\njohn smith\r\n");
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  Send({" ", "\r"});
  EXPECT_EQ(Run({ConfigPath()}), 16);
  EXPECT_NE(Caller().find(cfg.ExitMessages[1]), std::string::npos);
  EXPECT_NE(Caller().find(cfg.ExitMessages[3]), std::string::npos);
  EXPECT_NE(Caller().find("Press ENTER to continue..."), std::string::npos);
  EXPECT_EQ(Caller().find(kQuestion), std::string::npos);
  EXPECT_NE(platform.stderr_text.find("\xFE TwitUser, Limit violation, or inuse"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, TwitListAppliesToTheSysopToo) {
  WriteBytes(dir / "TWITUSER.TKW", "SAM SYSOP");
  WriteConfig();
  Type({"\r"});
  EXPECT_EQ(RunLocal(), 16);
}

TEST_F(DoorTest, AltLAddsTheCallerAndEndsWith0) {
  WriteBytes(dir / "TWITUSER.TKW", "First Twit");  // no line end after the last name
  WriteConfig();
  Type({kAltL});
  EXPECT_EQ(RunLocal({"Joe", "Bloggs"}), 0);
  EXPECT_EQ(ReadBytes(dir / "TWITUSER.TKW"), "First Twit\r\nJoe Bloggs\r\n");

  // The next visit is refused.
  doorkit::FakeDoorPlatform p2;
  doorkit::DoorKit k2(p2, RealFileSystem());
  DoorState s2(k2, RealFileSystem());
  s2.Args = {ConfigPath(), "/L", "Joe", "Bloggs"};
  p2.console.TypeAt(1000, "\r");
  EXPECT_EQ(doorkit::DoorRun(k2, [&] {
              k2.DoorInit();
              DoorMain(s2);
            }),
            16);
}

TEST_F(DoorTest, AltLCreatesTheTwitList) {
  WriteConfig();
  Type({kAltL});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_EQ(ReadBytes(dir / "TWITUSER.TKW"), "Sam Sysop\r\n");
}

TEST_F(DoorTest, PerUserLimitCountsExpiredBulletinsButNotForTheSysop) {
  cfg.BulletinsPerUser = 2;
  WriteConfig();
  WriteBulletins({"john smith", "Other", "JOHN SMITH"});
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  // The limit is met when a new bulletin is chosen.
  Send({"N", "\r"});
  EXPECT_EQ(Run({ConfigPath()}), 16);
  EXPECT_NE(Caller().find(kQuestion), std::string::npos);
  EXPECT_NE(Caller().find(cfg.ExitMessages[4]), std::string::npos);
  EXPECT_NE(Caller().find(cfg.ExitMessages[6]), std::string::npos);
  EXPECT_EQ(ReadBytes(DataPath()).size(), 4u * layout::kBulletinRecordSize);
}

// An edit adds no bulletin: a caller who owns as many as allowed may still
// change one of them, at the total limit too.
TEST_F(DoorTest, CallerAtTheLimitsMayStillEditOneOfTheirs) {
  cfg.BulletinsPerUser = 2;
  cfg.TotalBulletins = 4;
  WriteConfig();
  WriteBulletins({"john smith", "Other", "JOHN SMITH"});
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  const std::string before = ReadBytes(DataPath());
  // Bulletin 1 is the newest, record 3; every header question keeps its
  // default.
  Send({"P", "1\r", " ", "\r", "\r", "\r", "\x1a"});
  EXPECT_EQ(Run({ConfigPath()}), 200);
  EXPECT_EQ(Caller().find(cfg.ExitMessages[4]), std::string::npos);
  EXPECT_EQ(Caller().find(cfg.ExitMessages[7]), std::string::npos);
  EXPECT_EQ(ReadBytes(DataPath()).size(), before.size());
}

TEST_F(DoorTest, PerUserLimitSparesTheLocalSysop) {
  cfg.BulletinsPerUser = 2;
  WriteConfig();
  WriteBulletins({"john smith", "JOHN SMITH"});
  Type({kAltH});
  EXPECT_EQ(RunLocal({"John", "Smith"}), 0);
  EXPECT_NE(Console().find(kQuestion), std::string::npos);
}

TEST_F(DoorTest, TotalLimitTable) {
  struct Case {
    std::uint16_t total;
    int stored;
    bool refused;
  };
  const Case cases[] = {
      {20, 19, true}, {20, 18, false}, {1, 0, true}, {5, 7, true}, {999, 998, true}, {999, 997, false},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    doorkit::FakeDoorPlatform p;
    doorkit::DoorKit k(p, RealFileSystem());
    DoorState st(k, RealFileSystem());
    ConfigRecord conf = cfg;
    conf.TotalBulletins = c.total;
    conf.BulletinsPerUser = 200;  // the most the setup allows; none of these is the caller's
    ASSERT_TRUE(WriteConfigFile(d / "CONFIG.TKW", conf).ok());
    if (c.stored > 0) {
      WriteBulletinsAt(d / "BULLETIN.TKW", std::vector<std::string>(static_cast<std::size_t>(c.stored), "Somebody"));
    }
    p.console.TypeAt(1000, "N");
    p.console.TypeAt(2000, "\r");
    p.console.TypeAt(3000, kAltH);
    st.Args = {d / "CONFIG.TKW", "/L"};
    const int code = doorkit::DoorRun(k, [&] {
      k.DoorInit();
      DoorMain(st);
    });
    EXPECT_EQ(code, c.refused ? 16 : 0) << c.total << " " << c.stored;
    if (c.refused) {
      EXPECT_NE(p.console.shown.find(conf.ExitMessages[7]), std::string::npos);
    }
    EXPECT_EQ(st.FileHeader.BulletinCount, c.stored + 1);
  }
}

TEST_F(DoorTest, MissingDataFileIsCreatedThenRemovedAtTheEnd) {
  WriteConfig();
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_EQ(state.FileHeader.BulletinCount, 1);
  EXPECT_FALSE(PathExists(DataPath()));
}

TEST_F(DoorTest, DataFileWithBulletinsStays) {
  WriteConfig();
  WriteBulletins({"Other"});
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_TRUE(PathExists(DataPath()));
}

// On a board with no bulletin, another node's door (or the nightly run)
// erases the empty data file just before this door's look at it, and again
// before its count: the caller still gets in. Eight nodes coming and going
// were refused with code 2 ("out of order") in three starts of a hundred.
TEST_F(DoorTest, AnEmptyDataFileErasedBeforeTheDoorReadsItIsMadeAgain) {
  class ErasedByAnotherNode : public FileSystemWrapper {
   public:
    ErasedByAnotherNode(FileSystem& fs, std::string data) : FileSystemWrapper(fs), data_(std::move(data)) {}
    Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
      // Once at the writable look, once at the count.
      const bool look = mode == OpenMode::kReadWrite && !looked_;
      const bool count = mode == OpenMode::kRead && !counted_;
      if (path == data_ && (look || count)) {
        (look ? looked_ : counted_) = true;
        ++erasures_;
        ::unlink(path.c_str());
      }
      return FileSystemWrapper::Open(path, mode, file);
    }
    int erasures_ = 0;

   private:
    std::string data_;
    bool looked_ = false;
    bool counted_ = false;
  };
  ErasedByAnotherNode fs(RealFileSystem(), DataPath());
  doorkit::FakeDoorPlatform p;
  doorkit::DoorKit k(p, fs);
  DoorState st(k, fs);
  WriteConfig();
  WriteBulletins({});  // made by a door on another node, still running
  p.console.TypeAt(1000, kAltH);
  st.Args = {ConfigPath(), "/L"};
  const int code = doorkit::DoorRun(k, [&] {
    k.DoorInit();
    DoorMain(st);
  });
  EXPECT_EQ(code, 0) << p.console.shown;
  EXPECT_EQ(fs.erasures_, 2);
  EXPECT_NE(p.console.shown.find(kQuestion), std::string::npos) << p.console.shown;
}

// Another program holds the data file's lock past the bound before the
// first question (a nightly run stopped mid-way): the door ends as a busy
// board, 12, with a line saying so, and nobody types in vain.
TEST_F(DoorTest, ABoardBusyPastTheBoundAtTheStartEndsWith12) {
  WriteConfig();
  WriteBulletins({"Other"});
  DataFileLock holder(RealFileSystem());
  ASSERT_TRUE(holder.Take(DataPath(), LockKind::kExclusive, kLockWait).ok());
  state.LockWait = std::chrono::milliseconds(50);
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 12);
  EXPECT_NE(Console().find("The board was busy: "), std::string::npos) << Console();
  EXPECT_EQ(Console().find(kQuestion), std::string::npos);
}

// ---- In-use marker ----

TEST_F(DoorTest, BusyDoorShowsTheMarkerAndEndsWith12) {
  WriteConfig();
  // Another node: a running door holds the marker under its lock.
  const std::string marker = dir / "INUSE.TKW";
  WriteBytes(marker, InUseMarkerText(" Tackwright v1.50   ", "Other Caller"));
  ASSERT_EQ(::chmod(marker.c_str(), 0660), 0);  // as a door makes it
  const int fd = ::open(marker.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Type({"\r", "\r"});
  EXPECT_EQ(RunLocal(), 12);
  EXPECT_NE(Console().find(" Tackwright v1.50    is currently being played by Other Caller on another node."),
            std::string::npos);
  EXPECT_NE(Console().find("\xFE Tackwright in use on another node."), std::string::npos);
  EXPECT_TRUE(PathExists(marker));
  EXPECT_EQ(ReadBytes(marker), InUseMarkerText(" Tackwright v1.50   ", "Other Caller"));
  ::close(fd);
}

TEST_F(DoorTest, StaleMarkerIsTakenOver) {
  WriteConfig();
  WriteBytes(dir / "INUSE.TKW", InUseMarkerText(" Tackwright v1.50   ", "Crashed Caller"));
  Type({kAltH});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_NE(Console().find(kQuestion), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, MarkerHoldsTheFiveLinesWhileTheCallerIsIn) {
  // The template shown before the header entry is the marker itself, so the
  // run shows what the marker holds while it is in.
  cfg.AnsiInputFile = dir / "INUSE.TKW";
  WriteConfig();
  Type({" ", kAltH});
  EXPECT_EQ(RunLocal({"Joe", "Bloggs"}), 0);
  for (const char* line : {" Tackwright v1.50    is currently being played by Joe Bloggs on another node.\r\n",
                           "\r\n \r\nPlease Try Again Later...\r\n \r\n", "Hit RETURN to continue :\x01"}) {
    EXPECT_NE(Console().find(line), std::string::npos) << line;
  }
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

}  // namespace
}  // namespace tkw::door::testing
