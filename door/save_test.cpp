// Saving on the kit's fake machine: the text check, the store into the data
// file, the display files and the exit codes.

#include "door/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/generator.h"
#include "door/door.h"
#include "tests/support/kit_rig.h"

namespace tkw::door {
namespace {

using testing::KitRig;

using ::tkw::testing::ReadBytes;
using ::tkw::testing::WriteBytes;

BulletinRecord Bulletin(const std::string& owner, const std::string& subject) {
  BulletinRecord b = NewBulletinRecord();
  b.UserName = owner;
  b.WhoFrom = owner;
  b.WhoTo = "Everyone";
  b.Subject = subject;
  b.Created = 46000;
  b.Expires = 46014;
  return b;
}

// A data file holding the given bulletins, oldest first.
void WriteDataFile(const std::string& path, const std::vector<BulletinRecord>& records) {
  RecordBytes bytes{};
  BulletinFileHeader h;
  h.BulletinCount = static_cast<std::uint16_t>(records.size());
  h.Unused[100] = 0x5A;  // carried as read
  EncodeBulletinHeader(h, bytes);
  std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const BulletinRecord& r : records) {
    EncodeBulletinRecord(r, bytes);
    file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  WriteBytes(path, file);
}

BulletinRecord RecordAt(const std::string& file, int n) {
  RecordBytes bytes{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(n) * layout::kBulletinRecordSize, bytes.size(),
              reinterpret_cast<char*>(bytes.data()));
  BulletinRecord r;
  DecodeBulletinRecord(bytes, &r);
  return r;
}

int CountOf(const std::string& file) {
  return static_cast<unsigned char>(file[1]) | (static_cast<unsigned char>(file[2]) << 8);
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() {
    ConfigRecord& cfg = rig.state.Config;
    cfg.AnsiInputFile = rig.dir / "EXHEADER.ANS";
    cfg.AnsiOutputFile = rig.dir / "WELCOME1.ANS";
    cfg.AsciiOutputFile = rig.dir / "WELCOME1.ASC";
    WriteBytes(cfg.AnsiInputFile, "\x1b[1;1H\x1b[0;1;37;44mTemplate\r\n");
  }
  std::string Data() const { return DataFilePath(rig.state); }
  int Save() {
    return rig.Run([&] { SaveBulletin(rig.state); });
  }
  // A new bulletin as the header entry and editor leave it.
  void NewBulletin(int stored) {
    rig.state.FileHeader.BulletinCount = static_cast<std::uint16_t>(stored + 1);
    rig.state.Bulletin = Bulletin("John Smith", "Fresh");
    rig.state.Bulletin.TextGrid.At(7, 1) = 'H';
    rig.state.BulletinChanged = true;
  }

  KitRig rig;
};

TEST_F(SaveTest, NothingChangedEndsWithZeroAndWritesNothing) {
  ASSERT_TRUE(CreateBulletinFile(Data()).ok());
  rig.state.Config.GenerateOnExit = true;
  NewBulletin(0);
  rig.state.BulletinChanged = false;
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(ReadBytes(Data()), std::string(layout::kBulletinRecordSize, '\0'));
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AnsiOutputFile));
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AsciiOutputFile));
}

TEST_F(SaveTest, FirstBulletinBecomesRecordOne) {
  ASSERT_TRUE(CreateBulletinFile(Data()).ok());
  NewBulletin(0);
  EXPECT_EQ(Save(), 200);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 2 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 1);
  EXPECT_EQ(RecordAt(file, 1), rig.state.Bulletin);
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AnsiOutputFile)) << "GenerateOnExit is off";
}

TEST_F(SaveTest, NewBulletinIsAppendedAndHeaderKeepsItsBytes) {
  WriteDataFile(Data(), {Bulletin("A", "one"), Bulletin("B", "two")});
  const std::string before = ReadBytes(Data());
  NewBulletin(2);
  EXPECT_EQ(Save(), 200);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 4 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 3);
  EXPECT_EQ(file.substr(3, layout::kBulletinRecordSize - 3), before.substr(3, layout::kBulletinRecordSize - 3));
  EXPECT_EQ(file.substr(layout::kBulletinRecordSize, 2 * layout::kBulletinRecordSize),
            before.substr(layout::kBulletinRecordSize));
  EXPECT_EQ(RecordAt(file, 3).Subject, "Fresh");
}

TEST_F(SaveTest, EditIsRewrittenInPlace) {
  const std::vector<BulletinRecord> stored = {Bulletin("A", "one"), Bulletin("John Smith", "two"),
                                              Bulletin("C", "three")};
  WriteDataFile(Data(), stored);
  rig.state.FileHeader.BulletinCount = 3;  // the edit list took the reservation back
  rig.state.EditMode = true;
  rig.state.EditRecordNumber = 2;
  rig.state.EditOriginal = stored[1];
  rig.state.Bulletin = stored[1];
  rig.state.Bulletin.Subject = "two, edited";
  rig.state.Bulletin.Created = 46100;
  rig.state.BulletinChanged = true;
  EXPECT_EQ(Save(), 200);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 4 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 3);
  EXPECT_EQ(RecordAt(file, 1), stored[0]);
  EXPECT_EQ(RecordAt(file, 2), rig.state.Bulletin);
  EXPECT_EQ(RecordAt(file, 3), stored[2]);
}

struct TextCheckCase {
  const char* name;
  int window_right;  // the text window is rows 7-19, columns 1 to this
  std::vector<std::pair<int, std::pair<int, const char*>>> writes;  // row, column, text
  bool refused;
};

class TextCheckTest : public SaveTest, public ::testing::WithParamInterface<TextCheckCase> {};

TEST_P(TextCheckTest, EveryWindowRowOnItsOwn) {
  const TextCheckCase& c = GetParam();
  ASSERT_TRUE(CreateBulletinFile(Data()).ok());
  rig.UseBadWords({"DARN", "\x1b[2J"});
  rig.state.Config.ItemX[9] = static_cast<std::uint8_t>(c.window_right);
  NewBulletin(0);
  for (const auto& [row, at] : c.writes) {
    const std::string text = at.second;
    for (std::size_t i = 0; i < text.size(); ++i) rig.state.Bulletin.TextGrid.At(row, at.first + static_cast<int>(i)) = text[i];
  }
  rig.state.Editor.CursorRow = 9;
  rig.state.Editor.CursorCol = 4;
  rig.kit.DoorUserKeysOn = true;
  rig.Keys(" ");  // the key that ends the message
  const int code = Save();
  const bool said = rig.Seen().find("Illegal word or control sequence in text.  Press a key & correct.") !=
                    std::string::npos;
  if (c.refused) {
    EXPECT_EQ(code, 0) << "back to editing";
    EXPECT_TRUE(said);
    EXPECT_TRUE(rig.kit.DoorUserKeysOn);
    const std::size_t message = rig.Seen().find("Illegal word");
    EXPECT_NE(rig.Seen().find("\x1b[9;4H", message), std::string::npos) << "the cursor goes back";
    EXPECT_EQ(rig.Seen().find("Enter Text", message), std::string::npos) << "the message stays on the prompt line";
    EXPECT_EQ(ReadBytes(Data()).size(), layout::kBulletinRecordSize) << "nothing stored";
  } else {
    EXPECT_EQ(code, 200);
    EXPECT_FALSE(said);
    EXPECT_EQ(ReadBytes(Data()).size(), 2 * layout::kBulletinRecordSize);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, TextCheckTest,
    ::testing::Values(TextCheckCase{"Clean", 79, {{7, {1, "all is well"}}}, false},
                      TextCheckCase{"AnyCase", 79, {{12, {30, "oh DaRn it"}}}, true},
                      TextCheckCase{"TopRow", 79, {{7, {1, "darn"}}}, true},
                      TextCheckCase{"BottomRow", 79, {{19, {76, "darn"}}}, true},
                      TextCheckCase{"SplitByTheWrap", 79, {{7, {77, "da"}}, {8, {1, "rn"}}}, false},
                      TextCheckCase{"RowAboveTheWindow", 79, {{6, {1, "darn"}}}, false},
                      TextCheckCase{"RowBelowTheWindow", 79, {{20, {1, "darn"}}}, false},
                      TextCheckCase{"ColumnsRightOfTheWindow", 40, {{10, {60, "darn"}}}, true},
                      TextCheckCase{"ListedControlSequence", 79, {{8, {5, "\x1b[2J"}}}, true},
                      TextCheckCase{"UnlistedControlSequence", 79, {{8, {5, "\x1b[5m"}}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveTest, GenerateOnExitWritesBothFilesAsTheGeneratorMakesThem) {
  WriteDataFile(Data(), {Bulletin("A", "one")});
  rig.state.Config.GenerateOnExit = true;
  NewBulletin(1);
  EXPECT_EQ(Save(), 200);
  const std::string ansi = ReadBytes(rig.state.Config.AnsiOutputFile);
  const std::string ascii = ReadBytes(rig.state.Config.AsciiOutputFile);
  EXPECT_NE(ansi.find("Template"), std::string::npos);
  EXPECT_NE(ascii.find("Fresh"), std::string::npos);

  ConfigRecord again = rig.state.Config;
  again.AnsiOutputFile = rig.dir / "AGAIN.ANS";
  again.AsciiOutputFile = rig.dir / "AGAIN.ASC";
  ASSERT_TRUE(GenerateDisplayFiles(again, rig.state.HomeDirectory).ok());
  EXPECT_EQ(ansi, ReadBytes(again.AnsiOutputFile));
  EXPECT_EQ(ascii, ReadBytes(again.AsciiOutputFile));
}

// Under the data file's lock the template is opened without waiting: a
// pipe or device there ends the door at once instead of holding the lock.
TEST_F(SaveTest, TemplateNotCopyableEndsWithFifteenAfterTheStore) {
  ASSERT_EQ(::mkfifo((rig.dir / "FIFO.ANS").c_str(), 0644), 0);
  for (const std::string& name : {rig.dir / "NOSUCH.ANS", rig.dir / "FIFO.ANS", std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(Data());
    ASSERT_TRUE(CreateBulletinFile(Data()).ok());
    rig.state.Config.GenerateOnExit = true;
    rig.state.Config.AnsiInputFile = name;
    NewBulletin(0);
    EXPECT_EQ(Save(), 15);
    EXPECT_EQ(ReadBytes(Data()).size(), 2 * layout::kBulletinRecordSize);
  }
}

TEST_F(SaveTest, DisplayFileNamedAsTheDataFileIsRefusedAndTheBulletinKept) {
  ASSERT_TRUE(CreateBulletinFile(Data()).ok());
  rig.state.Config.GenerateOnExit = true;
  rig.state.Config.AsciiOutputFile = Data();
  NewBulletin(0);
  EXPECT_EQ(Save(), 5);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 2 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 1);
}

TEST_F(SaveTest, VanishedDataFileIsCreatedAgain) {
  // A maintenance run may delete the file while the caller writes.
  NewBulletin(0);
  EXPECT_EQ(Save(), 200);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 2 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 1);
}

TEST_F(SaveTest, UnwritableDataFileIsARunTimeError) {
  std::filesystem::create_directory(Data());  // a directory where the file should be
  NewBulletin(0);
  const int code = Save();
  EXPECT_NE(code, 0);
  EXPECT_NE(code, 200);
}

}  // namespace
}  // namespace tkw::door
