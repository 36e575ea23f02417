// The door's whole flow in-process, from the command line through the header
// entry and the editor to the save or the abort, on the kit's fakes.
#include <gtest/gtest.h>

#include "common/dates.h"
#include "tests/support/door_test.h"

namespace tkw::door::testing {
namespace {

BulletinRecord ReadRecord(const std::string& path, int number) {
  BulletinRecord r;
  EXPECT_TRUE(ReadBulletinRecord(path, number, &r, RealFileSystem()).ok());
  return r;
}

std::uint16_t StoredCount(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 3) return 0xFFFF;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2]) << 8);
}

TEST_F(DoorTest, NewBulletinIsSavedWith200) {
  WriteConfig();
  // New bulletin, a key for the banner, addressee and expiry by default,
  // a subject, two words of text, Ctrl-Z.
  Type({"n", " ", "\r", "Hello\r", "\r", "Hi", " there", "\x1a"});
  EXPECT_EQ(RunLocal(), 200);
  EXPECT_EQ(Console().find("\xFE Normal termination"), std::string::npos);
  ASSERT_EQ(ReadBytes(DataPath()).size(), 2u * layout::kBulletinRecordSize);
  EXPECT_EQ(StoredCount(DataPath()), 1);
  const BulletinRecord b = ReadRecord(DataPath(), 1);
  EXPECT_EQ(b.UserName, "Sam Sysop");
  EXPECT_EQ(b.WhoTo, "Everyone");
  EXPECT_NE(b.Subject.find("Hello"), std::string::npos);
  EXPECT_EQ(b.Created, TodayDayNumber());
  EXPECT_NE(std::string(b.TextGrid.Row(7)).find("Hi there"), std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
}

TEST_F(DoorTest, EditedBulletinIsRewrittenInPlace) {
  WriteConfig();
  WriteBulletins({"Sam Sysop", "Other"});
  const std::string before = ReadBytes(DataPath());
  // Bulletin 2 is record 1; every header question keeps its default.
  Type({"p", "2\r", " ", "\r", "\r", "\r", "\x1a"});
  EXPECT_EQ(RunLocal(), 200);
  EXPECT_EQ(StoredCount(DataPath()), 2);
  EXPECT_EQ(ReadBytes(DataPath()).size(), before.size());
  EXPECT_EQ(ReadRecord(DataPath(), 1).Created, TodayDayNumber());
  EXPECT_EQ(ReadRecord(DataPath(), 2).UserName, "Other");
}

TEST_F(DoorTest, AbortWithoutChangesEndsWith0AndStoresNothing) {
  WriteConfig();
  Type({"n", " ", "\r", "Hello\r", "\r", "\x01"});
  EXPECT_EQ(RunLocal(), 0);
  EXPECT_NE(Console().find("\xFE Normal termination"), std::string::npos);
  EXPECT_FALSE(PathExists(DataPath()));  // the empty file the limit check made is gone
}

TEST_F(DoorTest, LostCarrierWhileTheCallerTypesEndsWith1) {
  WriteBytes(dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  WriteConfig();
  Send({"n", " ", "\r", "Subj"});
  platform.line.HangUpAt(NextKeyTime());
  EXPECT_EQ(Run({ConfigPath()}), 1);
  EXPECT_FALSE(PathExists(dir / "INUSE.TKW"));
  EXPECT_FALSE(PathExists(DataPath()));
}

TEST_F(DoorTest, AltLWhileTheCallerTypesAHeaderLine) {
  WriteConfig();
  Type({"n", " ", "Every", kAltL});
  EXPECT_EQ(RunLocal({"Joe", "Bloggs"}), 0);
  EXPECT_EQ(ReadBytes(dir / "TWITUSER.TKW"), "Joe Bloggs\r\n");
}

TEST_F(DoorTest, TemplateThatCannotBeCopiedEndsWith15AfterTheStore) {
  cfg.GenerateOnExit = true;
  cfg.AnsiInputFile = dir / "MISSING.ANS";
  cfg.AnsiOutputFile = dir / "WELCOME1.ANS";
  cfg.AsciiOutputFile = dir / "WELCOME1.ASC";
  WriteConfig();
  Type({"n", " ", "\r", "Hello\r", "\r", "Hi", "\x1a"});
  EXPECT_EQ(RunLocal(), 15);
  // The template's absence was shown at the header entry, and the reason at the end.
  EXPECT_NE(Console().find(" File Not Found..."), std::string::npos);
  EXPECT_NE(Console().find("\xFE Error accessing " + cfg.AnsiInputFile), std::string::npos);
  EXPECT_EQ(StoredCount(DataPath()), 1);
}

TEST_F(DoorTest, SaveWithGenerationWritesTheDisplayFiles) {
  cfg.GenerateOnExit = true;
  cfg.AnsiOutputFile = dir / "WELCOME1.ANS";
  cfg.AsciiOutputFile = dir / "WELCOME1.ASC";
  WriteConfig();
  Type({"n", " ", "\r", "Hello\r", "\r", "Hi", "\x1a"});
  EXPECT_EQ(RunLocal(), 200);
  EXPECT_NE(ReadBytes(dir / "WELCOME1.ASC").find("Hello"), std::string::npos);
  EXPECT_NE(ReadBytes(dir / "WELCOME1.ANS").find("Template row one"), std::string::npos);
}

}  // namespace
}  // namespace tkw::door::testing
