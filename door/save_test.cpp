// Saving on the kit's fake machine: the text check, the store into the data
// file, the display files and the exit codes.

#include "door/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/generator.h"
#include "door/door.h"
#include "door/editor.h"
#include "door/exit.h"
#include "tests/support/data_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/kit_rig.h"

namespace tkw::door {
namespace {

using testing::KitRig;

using ::tkw::testing::ReadBytes;
using ::tkw::testing::RecordAt;
using ::tkw::testing::WriteBytes;

BulletinRecord Bulletin(const std::string& owner, const std::string& subject) {
  return ::tkw::testing::StoredBulletin(owner, subject, 46014);
}

// A data file holding the given bulletins, oldest first.
void WriteDataFile(const std::string& path, const std::vector<BulletinRecord>& records) {
  BulletinFileHeader h;
  h.BulletinCount = static_cast<std::uint16_t>(records.size());
  h.Unused[100] = 0x5A;  // carried as read
  WriteBytes(path, ::tkw::testing::DataFile(h, records));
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
    return rig.Run([&] { RunEditorCommand(rig.state, EditorCommand::kSave); });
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
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  rig.state.Config.GenerateOnExit = true;
  NewBulletin(0);
  rig.state.BulletinChanged = false;
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(ReadBytes(Data()), std::string(layout::kBulletinRecordSize, '\0'));
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AnsiOutputFile));
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AsciiOutputFile));
}

TEST_F(SaveTest, FirstBulletinBecomesRecordOne) {
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  NewBulletin(0);
  EXPECT_EQ(Save(), 200);
  const std::string file = ReadBytes(Data());
  ASSERT_EQ(file.size(), 2 * layout::kBulletinRecordSize);
  EXPECT_EQ(CountOf(file), 1);
  EXPECT_EQ(RecordAt(file, 1), rig.state.Bulletin);
  EXPECT_FALSE(std::filesystem::exists(rig.state.Config.AnsiOutputFile)) << "GenerateOnExit is off";
}

// The save says what it came to; the editor's flow ends the run with it.
TEST_F(SaveTest, AStoreComesBackAsTheEndWith200WithoutEndingTheRun) {
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  NewBulletin(0);
  std::optional<doorkit::EndReason> end;
  EXPECT_EQ(rig.Run([&] {
              end = SaveBulletin(rig.state);
              EXPECT_FALSE(rig.state.Kit.DoorEnding());
            }),
            0);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, exit_code::kBulletinsChanged);
  EXPECT_TRUE(end->failure.ok());
  EXPECT_EQ(CountOf(ReadBytes(Data())), 1);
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
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  rig.UseBadWords({"DARN", "\x1b[2J"});
  rig.state.Config.ItemX[9] = static_cast<std::uint8_t>(c.window_right);
  rig.state.Editor.Window = EditWindowOf(rig.state.Config);
  NewBulletin(0);
  for (const auto& [row, at] : c.writes) {
    const std::string text = at.second;
    for (std::size_t i = 0; i < text.size(); ++i) rig.state.Bulletin.TextGrid.At(row, at.first + static_cast<int>(i)) = text[i];
  }
  rig.state.Editor.CursorRow = 9;
  rig.state.Editor.CursorCol = 4;
  rig.Keys(" ");  // the key that ends the message
  const int code = Save();
  const bool said = rig.Seen().find("Illegal word or control sequence in text.  Press a key & correct.") !=
                    std::string::npos;
  if (c.refused) {
    EXPECT_EQ(code, 0) << "back to editing";
    EXPECT_TRUE(said);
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
  ASSERT_TRUE(GenerateDisplayFiles(RealFileSystem(), again, rig.state.HomeDirectory).ok());
  EXPECT_EQ(ansi, ReadBytes(again.AnsiOutputFile));
  EXPECT_EQ(ascii, ReadBytes(again.AsciiOutputFile));
}

// The store and the regeneration after it, each file operation failing in
// turn, alone and as a crash: the data file is the old or the new one (or,
// after a crash, the old one with an uncounted record behind it), each
// display file the old or the new one, never a mix, and the door says it
// stored a bulletin only when the new data file is there.
TEST(SaveFaults, EveryFailureLeavesOldOrNewDataAndDisplayFiles) {
  std::string new_data, new_ansi, new_ascii, old_data;
  const auto run = [&](FileSystem& fs, std::string* data, std::string* ansi, std::string* ascii) {
    KitRig rig(false, fs);
    ConfigRecord& cfg = rig.state.Config;
    cfg.AnsiInputFile = rig.dir / "EXHEADER.ANS";
    cfg.AnsiOutputFile = rig.dir / "WELCOME1.ANS";
    cfg.AsciiOutputFile = rig.dir / "WELCOME1.ASC";
    cfg.GenerateOnExit = true;
    WriteBytes(cfg.AnsiInputFile, "\x1b[1;1H\x1b[0;1;37;44mTemplate\r\n");
    WriteBytes(cfg.AnsiOutputFile, "old ansi\r\n");
    WriteBytes(cfg.AsciiOutputFile, "old ascii\r\n");
    WriteDataFile(DataFilePath(rig.state), {Bulletin("A", "one")});
    old_data = ReadBytes(DataFilePath(rig.state));
    rig.state.FileHeader.BulletinCount = 2;
    rig.state.Bulletin = Bulletin("John Smith", "Fresh");
    rig.state.BulletinChanged = true;
    const int code = rig.Run([&] { RunEditorCommand(rig.state, EditorCommand::kSave); });
    *data = ReadBytes(DataFilePath(rig.state));
    *ansi = ReadBytes(cfg.AnsiOutputFile);
    *ascii = ReadBytes(cfg.AsciiOutputFile);
    return code;
  };
  {
    FaultyFileSystem counting(RealFileSystem());
    ASSERT_EQ(run(counting, &new_data, &new_ansi, &new_ascii), 200);
    ASSERT_GT(counting.operations(), 5);
    ASSERT_NE(new_data, old_data);
  }
  tkw::testing::RunFailingEachOperation([&](FaultyFileSystem& fs) {
    std::string data, ansi, ascii;
    const int code = run(fs, &data, &ansi, &ascii);
    if (!fs.failed()) {
      EXPECT_EQ(code, 200);
      EXPECT_EQ(data, new_data);
      return;
    }
    // A crash between the synced record and the header that counts it (the
    // undo cannot run either) leaves the old file with the new record behind
    // it, uncounted: the old bulletins are all there and counted.
    const bool uncounted_tail = fs.crashed() && data.size() == old_data.size() + layout::kBulletinRecordSize &&
                                data.compare(0, old_data.size(), old_data) == 0;
    EXPECT_TRUE(data == old_data || data == new_data || uncounted_tail);
    EXPECT_TRUE(ansi == "old ansi\r\n" || ansi == new_ansi) << ansi.substr(0, 40);
    EXPECT_TRUE(ascii == "old ascii\r\n" || ascii == new_ascii) << ascii.substr(0, 40);
    if (code == 200) {
      EXPECT_EQ(data, new_data);
    }
  });
}

// With no plain-text file named, the regenerated plain text is for the
// sysop's console, never the caller's line (standard output for a caller
// on standard input and output).
TEST(SaveNoPlainFile, PlainTextGoesToTheLocalConsoleOnly) {
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote caller" : "local mode");
    KitRig rig(remote);
    ConfigRecord& cfg = rig.state.Config;
    cfg.AnsiInputFile = rig.dir / "EXHEADER.ANS";
    cfg.AnsiOutputFile = rig.dir / "WELCOME1.ANS";
    cfg.AsciiOutputFile.clear();
    cfg.GenerateOnExit = true;
    WriteBytes(cfg.AnsiInputFile, "Template\r\n");
    rig.state.FileHeader.BulletinCount = 1;
    rig.state.Bulletin = Bulletin("John Smith", "Fresh");
    rig.state.BulletinChanged = true;
    const size_t sent_before = rig.platform.line.sent.size();
    EXPECT_EQ(rig.Run([&] { RunEditorCommand(rig.state, EditorCommand::kSave); }), 200);
    EXPECT_EQ(rig.platform.line.sent.substr(sent_before).find("Fresh"), std::string::npos);
    // A remote caller's run has no console; in local mode the terminal is it.
    EXPECT_EQ(rig.platform.console.shown.find("Fresh") != std::string::npos, !remote);
  }
}

// Under the data file's lock the template is opened without waiting: a
// pipe or device there ends the door at once instead of holding the lock.
TEST_F(SaveTest, TemplateNotCopyableEndsWithFifteenAfterTheStore) {
  ASSERT_EQ(::mkfifo((rig.dir / "FIFO.ANS").c_str(), 0644), 0);
  for (const std::string& name : {rig.dir / "NOSUCH.ANS", rig.dir / "FIFO.ANS", std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(Data());
    ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
    rig.state.Config.GenerateOnExit = true;
    rig.state.Config.AnsiInputFile = name;
    NewBulletin(0);
    EXPECT_EQ(Save(), 15);
    EXPECT_EQ(ReadBytes(Data()).size(), 2 * layout::kBulletinRecordSize);
  }
}

// The template is fine and the bulletin stored; only a display file could
// not be made. The door ends with the display files' code, 15, never with
// the file's run-time number (3 or 5, which are inactivity and no drop file
// to a BBS), and its lines name that file and the cause, not the template.
TEST_F(SaveTest, AnOutputThatCannotBeWrittenEndsWithFifteenNamingIt) {
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  rig.state.Config.GenerateOnExit = true;
  rig.state.Config.AnsiOutputFile = rig.dir / "NODIR/WELCOME1.ANS";
  rig.kit.DoorExitHook = [this](const doorkit::EndReason& end) { ShowExitReason(rig.state, end); };
  NewBulletin(0);
  EXPECT_EQ(Save(), 15);
  EXPECT_EQ(CountOf(ReadBytes(Data())), 1);
  const std::string& console = rig.platform.console.shown;
  EXPECT_NE(console.find("\xFE Error accessing " + rig.dir / "NODIR/WELCOME1.ANS"), std::string::npos) << console;
  EXPECT_NE(console.find("Runtime error 3: " + rig.dir / "NODIR/WELCOME1.ANS"), std::string::npos) << console;
  EXPECT_NE(console.find("the bulletin is stored, the display files were not regenerated"), std::string::npos);
  EXPECT_EQ(console.find("EXHEADER"), std::string::npos) << console;
}

TEST_F(SaveTest, DisplayFileNamedAsTheDataFileIsRefusedAndTheBulletinKept) {
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), Data(), nullptr).ok());
  rig.state.Config.GenerateOnExit = true;
  rig.state.Config.AsciiOutputFile = Data();
  NewBulletin(0);
  EXPECT_EQ(Save(), 15);  // a display file that cannot be made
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

// The files beside the data file (or in dir) that keep a text the store
// did not take.
std::vector<std::string> KeptFiles(const std::string& dir) {
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("UNSAVED-")) kept.push_back(e.path().string());
  }
  return kept;
}

// The door's exit routine at the end, as the program installs it: the
// caller's note is shown after its clear.
void WithExitRoutine(KitRig& r) {
  r.kit.DoorExitHook = [&r](const doorkit::EndReason& end) { ShowExitReason(r.state, end); };
}

// What the editor held, found again in the one kept file.
void ExpectTextKept(const std::string& dir, const BulletinRecord& b) {
  const auto kept = KeptFiles(dir);
  ASSERT_EQ(kept.size(), 1u) << dir;
  const std::string text = ReadBytes(kept[0]);
  EXPECT_NE(text.find("Subject: " + b.Subject + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nHello there\r\n"), std::string::npos) << text;
}

// An edit saved after a nightly run changed the file under the door: the
// bulletin is found by what it is, another caller's record is never written,
// and one that is gone is stored as new where the limits allow.
TEST_F(SaveTest, EditAfterTheFileChangedUnderTheDoor) {
  const BulletinRecord old_guy = Bulletin("Old Guy", "old");
  const BulletinRecord john = Bulletin("John Smith", "mine");
  const BulletinRecord mary = Bulletin("Mary Jones", "hers");
  BulletinRecord john_twin = john;  // same owner, another bulletin
  john_twin.Subject = "mine too";
  struct Case {
    const char* name;
    std::vector<BulletinRecord> now;  // the file at the save
    int total_limit;
    int code;
    std::vector<int> edited_at;  // where the edited bulletin lands (1-based), none when not stored
    const char* note;            // what the caller reads after the end, or ""
  } cases[] = {
      {"in place", {old_guy, john, mary}, 20, 200, {2}, ""},
      {"moved forward by a compaction", {john, mary}, 20, 200, {1}, ""},
      {"gone, another caller now at its number", {old_guy, mary}, 20, 200, {3}, "it is stored as a"},
      {"gone, same owner's other bulletin there", {old_guy, john_twin}, 20, 200, {3}, "it is stored as a"},
      {"gone and the board full", {old_guy, mary}, 3, 16, {}, "no room for it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRig r;
    WithExitRoutine(r);
    r.state.Config.TotalBulletins = static_cast<std::uint16_t>(c.total_limit);
    WriteDataFile(DataFilePath(r.state), c.now);
    const std::string before = ReadBytes(DataFilePath(r.state));
    r.state.EditMode = true;
    r.state.EditRecordNumber = 2;  // where the list showed it
    r.state.EditOriginal = john;
    r.state.Bulletin = john;
    r.state.Bulletin.Created = 46100;
    const char hello[] = "Hello there";
    for (int i = 0; hello[i] != 0; ++i) r.state.Bulletin.TextGrid.At(7, i + 1) = hello[i];
    r.state.BulletinChanged = true;
    EXPECT_EQ(r.Run([&] { RunEditorCommand(r.state, EditorCommand::kSave); }), c.code);
    const std::string file = ReadBytes(DataFilePath(r.state));
    if (c.edited_at.empty()) {
      EXPECT_EQ(file, before);
      ExpectTextKept(r.dir.path(), r.state.Bulletin);
    } else {
      const int at = c.edited_at[0];
      std::vector<BulletinRecord> expected = c.now;
      if (at > static_cast<int>(expected.size())) {
        expected.push_back(r.state.Bulletin);
      } else {
        expected[static_cast<std::size_t>(at - 1)] = r.state.Bulletin;
      }
      ASSERT_EQ(file.size(), (expected.size() + 1) * layout::kBulletinRecordSize);
      EXPECT_EQ(CountOf(file), static_cast<int>(expected.size()));
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RecordAt(file, static_cast<int>(i) + 1), expected[i]) << i;
      EXPECT_TRUE(KeptFiles(r.dir.path()).empty());
    }
    if (*c.note != 0) {
      EXPECT_NE(r.Seen().find(c.note), std::string::npos) << r.Seen();
    } else {
      EXPECT_TRUE(r.state.CallerNote.empty()) << r.state.CallerNote;
    }
  }
}

// Whatever stops the store, the caller's text is kept in a file the report
// line names, and the data file is left as it was.
TEST_F(SaveTest, AFailedStoreKeepsTheTextAndNamesItsFile) {
  const BulletinRecord a = Bulletin("A", "one");
  struct Case {
    const char* name;
    std::function<void(const std::string& data)> spoil;
    int code;
    const char* caller_reads;
  } cases[] = {
      {"a directory where the data file should be",
       [](const std::string& data) { std::filesystem::create_directory(data); }, 5, "could not be stored"},
      {"the count above the records",
       [&](const std::string& data) {
         WriteDataFile(data, {a});
         std::string bytes = ReadBytes(data);
         bytes[1] = 2;
         WriteBytes(data, bytes);
       },
       100, "could not be stored"},
      {"the count below the records",
       [&](const std::string& data) {
         WriteDataFile(data, {a, a});
         std::string bytes = ReadBytes(data);
         bytes[1] = 1;
         WriteBytes(data, bytes);
       },
       100, "could not be stored"},
      {"a torn record behind the last",
       [&](const std::string& data) {
         WriteDataFile(data, {a});
         WriteBytes(data, ReadBytes(data) + "torn");
       },
       100, "could not be stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRig r;
    WithExitRoutine(r);
    const std::string data = DataFilePath(r.state);
    c.spoil(data);
    const std::string before = std::filesystem::is_regular_file(data) ? ReadBytes(data) : "";
    r.state.Bulletin = Bulletin("John Smith", "Fresh");
    const char hello[] = "Hello there";
    for (int i = 0; hello[i] != 0; ++i) r.state.Bulletin.TextGrid.At(7, i + 1) = hello[i];
    r.state.BulletinChanged = true;
    EXPECT_EQ(r.Run([&] { RunEditorCommand(r.state, EditorCommand::kSave); }), c.code);
    if (!before.empty()) {
      EXPECT_EQ(ReadBytes(data), before);
    }
    ExpectTextKept(r.dir.path(), r.state.Bulletin);
    const auto kept = KeptFiles(r.dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(r.platform.console.shown.find("Runtime error " + std::to_string(c.code) + ": "), std::string::npos);
    EXPECT_NE(r.platform.console.shown.find("the bulletin's text is kept in " + kept[0]), std::string::npos)
        << r.platform.console.shown;
    EXPECT_NE(r.Seen().find(c.caller_reads), std::string::npos);
  }
}

// Held by a program that does not let go (a nightly run stopped, or stuck
// writing into a pipe): the store gives up at its bound, the caller is told
// the board is busy, and the text is kept.
TEST_F(SaveTest, ALockHeldPastTheBoundEndsWithTheTextKept) {
  WriteDataFile(Data(), {Bulletin("A", "one")});
  const std::string before = ReadBytes(Data());
  DataFileLock holder(RealFileSystem());
  ASSERT_TRUE(holder.Take(Data(), LockKind::kExclusive, kLockWait).ok());
  rig.state.LockWait = std::chrono::milliseconds(100);
  WithExitRoutine(rig);
  NewBulletin(1);
  const char hello[] = "Hello there";
  for (int i = 0; hello[i] != 0; ++i) rig.state.Bulletin.TextGrid.At(7, i + 1) = hello[i];
  // 12, "in use": a code a BBS's batch file reads as a busy door.
  EXPECT_EQ(Save(), 12);
  EXPECT_EQ(ReadBytes(Data()), before);
  ExpectTextKept(rig.dir.path(), rig.state.Bulletin);
  EXPECT_NE(rig.Seen().find("The board is busy: waiting"), std::string::npos);
  EXPECT_NE(rig.Seen().find("The board is busy: your bulletin could not be stored now."), std::string::npos);
  const std::string& console = rig.platform.console.shown;
  EXPECT_NE(console.find("The board was busy: "), std::string::npos) << console;
  // The bound in whole seconds, rounded up, and in good English.
  EXPECT_NE(console.find("for 1 second;"), std::string::npos) << console;
  EXPECT_NE(console.find("the bulletin's text is kept in "), std::string::npos) << console;
}

// No room beside the data file (its directory gone): the system's temporary
// directory keeps the text.
TEST_F(SaveTest, TheTemporaryDirectoryKeepsTheTextWhenTheBoardsCannot) {
  ::tkw::testing::ScratchDir tmp;
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved = old_tmp != nullptr ? old_tmp : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  rig.state.Config.BulletinFileName = "GONE/BULLETIN.TKW";
  NewBulletin(0);
  const char hello[] = "Hello there";
  for (int i = 0; hello[i] != 0; ++i) rig.state.Bulletin.TextGrid.At(7, i + 1) = hello[i];
  EXPECT_EQ(Save(), 3);
  if (old_tmp != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ExpectTextKept(tmp.path(), rig.state.Bulletin);
  EXPECT_NE(rig.platform.console.shown.find("kept in " + tmp.path()), std::string::npos) << rig.platform.console.shown;
}

}  // namespace
}  // namespace tkw::door
