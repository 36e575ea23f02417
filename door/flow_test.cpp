// The door's whole flow in-process, from the command line through the header
// entry and the editor to the save or the abort, on the kit's fakes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/dates.h"
#include "common/kept_text.h"
#include "tests/support/door_test.h"

namespace tkw::door::testing {
namespace {

BulletinRecord ReadRecord(const std::string& path, int number) {
  BulletinRecord r;
  EXPECT_TRUE(ReadBulletinRecord(RealFileSystem(), path, number, &r).ok());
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

// One run of the door's flow on a board of its own, for a table of runs.
struct OneRun : DoorTest {
  using DoorTest::Console;
  using DoorTest::DataPath;
  using DoorTest::Caller;
  using DoorTest::ConfigPath;
  using DoorTest::dir;
  using DoorTest::Run;
  using DoorTest::RunLocal;
  using DoorTest::Send;
  using DoorTest::Type;
  using DoorTest::WriteBulletins;
  using DoorTest::WriteConfig;
  void TestBody() override {}
  // A kept text of a caller's, as an earlier run of this board left it.
  std::string Plant(const std::string& caller, const std::string& editing, const std::string& row) {
    KeptText t;
    t.Reason = KeptReason::kCallEnded;
    t.Caller = caller;
    t.Kept = "03-01-27";
    t.Board = BoardIdentity(RealFileSystem(), ConfigPath());
    t.Editing = editing;
    t.Rows = {row};
    std::string path;
    EXPECT_TRUE(WriteKeptText(RealFileSystem(), DataPath(), t, &path).ok());
    return path;
  }
  std::vector<std::string> Kept() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("UNSAVED-")) out.push_back(e.path().string());
    }
    return out;
  }
};

// The kept text offered back as the editor starts: only the caller's own,
// only for the bulletin it was written for; Y brings it back and its file
// goes once the bulletin is stored or the caller confirms the abort; N
// removes it; a run that ends unsaved keeps the text anew (or, unchanged,
// leaves the kept file as it was).
TEST(KeptTextOffer, BroughtBackDeclinedOrKeptAgainAsTheCallerChooses) {
  const std::string edited = DateString(40000) + " Subject 1";
  const struct {
    const char* name;
    const char* owner;            // of the planted kept text
    std::string editing;          // what it was written for
    bool edit;                    // the caller edits bulletin 1, else writes a new one
    std::vector<std::string> editor_keys;
    int code;
    bool offered;
    const char* row7;             // the stored bulletin's row 7 starts so; "" : nothing stored
    int kept_after;               // kept files left
    bool planted_stays;
  } cases[] = {
      {"brought back and stored", "Sam Sysop", "", false, {"y", "\x1a"}, 200, true, "Kept words", 0, false},
      {"declined", "SAM SYSOP", "", false, {"n", "x", "\x1a"}, 200, true, "x ", 0, false},
      {"brought back, abort confirmed", "Sam Sysop", "", false, {"y", "\x01", "y"}, 0, true, "", 0, false},
      {"brought back, the sysop hangs up", "Sam Sysop", "", false, {"y", kAltH}, 0, true, "", 1, true},
      {"brought back, typed on, hung up", "Sam Sysop", "", false, {"y", "Z", kAltH}, 0, true, "", 1, false},
      {"another caller's", "John Smith", "", false, {"x", "\x1a"}, 200, false, "x ", 1, true},
      {"an edit's, for a new bulletin", "Sam Sysop", edited, false, {"x", "\x1a"}, 200, false, "x ", 1, true},
      {"an edit's, for that edit", "Sam Sysop", edited, true, {"y", "\x1a"}, 200, true, "Kept words", 0, false},
      {"a new one's, for an edit", "Sam Sysop", "", true, {"\x1a"}, 200, false, "  ", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneRun r;
    r.WriteConfig();
    r.WriteBulletins({"Sam Sysop"});
    const std::string planted = r.Plant(c.owner, c.editing, "Kept words");
    if (c.edit) {
      r.Type({"p", "1\r", " ", "\r", "\r", "\r"});
    } else {
      r.Type({"n", " ", "\r", "Hello\r", "\r"});
    }
    for (const std::string& k : c.editor_keys) r.Type({k});
    EXPECT_EQ(r.RunLocal(), c.code);
    EXPECT_EQ(r.Console().find("Bring it back into the editor? (Y/N)") != std::string::npos, c.offered);
    if (*c.row7 != 0) {
      BulletinRecord b;
      ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), r.DataPath(), c.edit ? 1 : 2, &b).ok());
      EXPECT_EQ(std::string(b.TextGrid.Row(7)).rfind(c.row7, 0), 0u) << b.TextGrid.Row(7);
    }
    const std::vector<std::string> kept = r.Kept();
    EXPECT_EQ(static_cast<int>(kept.size()), c.kept_after);
    EXPECT_EQ(PathExists(planted), c.planted_stays);
    if (std::string(c.name) == "brought back, typed on, hung up" && kept.size() == 1) {
      EXPECT_TRUE(ReadBytes(kept[0]).ends_with("\r\n\r\nZept words\r\n")) << ReadBytes(kept[0]);
    }
  }
}

// A caller typing into the editor before the offer showed: the letters
// typed ahead (an n among them) do not answer it; the key typed once it is
// up does.
TEST(KeptTextOffer, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
  OneRun r;
  r.WriteConfig();
  WriteBytes(r.dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  r.Plant("John Smith", "", "Kept words");
  // The expiry date's ENTER and the bulletin's first letters in one read.
  r.Send({"n", " ", "\r", "Hello\r", "\rLin", "y", "\x1a"});
  EXPECT_EQ(r.Run({r.ConfigPath()}), 200);
  EXPECT_NE(r.Caller().find("Bring it back into the editor? (Y/N)"), std::string::npos);
  BulletinRecord b;
  ASSERT_TRUE(ReadBulletinRecord(RealFileSystem(), r.DataPath(), 1, &b).ok());
  EXPECT_EQ(std::string(b.TextGrid.Row(7)).rfind("Kept words", 0), 0u) << b.TextGrid.Row(7);
  EXPECT_TRUE(r.Kept().empty());
}

// Declined, the offer gives the cursor back to the editor: what the caller
// types next shows where it goes in, not on the status line.
TEST(KeptTextOffer, DeclinedTheCursorIsBackInTheText) {
  OneRun r;
  r.WriteConfig();
  WriteBytes(r.dir / "DORINFO1.DEF", Dorinfo("COM1", "JOHN", "SMITH"));
  r.Plant("John Smith", "", "Kept words");
  r.Send({"n", " ", "\r", "Hello\r", "\r", "n", "w", "\x1a"});
  EXPECT_EQ(r.Run({r.ConfigPath()}), 200);
  const std::string& seen = r.Caller();
  const size_t asked = seen.find("Bring it back into the editor? (Y/N)");
  ASSERT_NE(asked, std::string::npos);
  const size_t back = seen.find("\x1b[7;1H", asked);
  ASSERT_NE(back, std::string::npos) << seen.substr(asked);
  EXPECT_EQ(seen.find('w', asked), seen.find('w', back)) << seen.substr(asked);
}

}  // namespace
}  // namespace tkw::door::testing
