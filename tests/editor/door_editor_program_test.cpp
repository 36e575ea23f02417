// build/tkwdoor as the BBS starts it, writing and editing a bulletin: the
// caller on standard input and output (a pipe pair read through a terminal
// emulator), or the sysop at the pseudo-terminal in local mode. Every step
// waits for what the screen shows before the next key goes out: a question
// (the new-or-edit choice, the press-a-key waits, the abort question) throws
// away what was typed ahead of it. Typing itself keeps every key, however
// many arrive together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/generator.h"
#include "door/door.h"
#include "door/editor.h"
#include "door/save.h"
#include "tests/harness/pty_session.h"
#include "tests/support/data_file.h"
#include "tests/support/door_program.h"
#include "tests/support/kit_rig.h"
#include "tests/support/raw_data_file.h"

extern char** environ;

namespace tkw::door {
namespace {

using ptytest::CallerLine;
using ptytest::EditBulletinHeader;
using ptytest::Emulation;
using ptytest::Key;
using ptytest::Maint;
using ptytest::NewBulletinHeader;
using ptytest::PtyOptions;
using ptytest::PtySession;
using ptytest::SpawnMaint;
using ptytest::StartDoor;
using ptytest::TypeSlowly;

constexpr char kTemplate[] =
    "\x1b[0;1;37;44m  From:                                            Created:\r\n"
    "    To:                                            Expires:\r\n"
    "\r\n"
    " Subject:                                          Number:\r\n";

// A board in a temporary directory: configuration, template, drop file.
class Board : public ptytest::CallerBoard {
 public:
  explicit Board(bool generate_on_exit = true) : CallerBoard(kTemplate, generate_on_exit) {}

  // The door for the caller on a pair of pipes.
  std::unique_ptr<PtySession> StartCaller(CallerLine* line) const {
    PtyOptions o = DoorOptions();
    o.caller = line;
    return StartDoor(o);
  }
  // The door in local mode at the terminal, run by the sysop.
  std::unique_ptr<PtySession> StartLocal() const { return StartDoor(DoorOptions({"/L"})); }
};

// The data file read from its bytes, not through the door's own decoder.
std::vector<BulletinRecord> Records(const std::string& path, int* count_in_header) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(RealFileSystem(), path, &bytes).ok());
  return ::tkw::testing::ReadDataFile(bytes, count_in_header);
}

// The display files must be exactly what the generator makes of the data
// file as it is now.
void ExpectDisplayFilesAsGenerated(const Board& b) {
  ConfigRecord again = b.cfg;
  again.AnsiOutputFile = b.dir.File("AGAIN.ANS");
  again.AsciiOutputFile = b.dir.File("AGAIN.ASC");
  ASSERT_TRUE(GenerateDisplayFiles(RealFileSystem(), again, b.HomeDirectory()).ok());
  EXPECT_EQ(b.dir.Read("WELCOME1.ANS"), b.dir.Read("AGAIN.ANS"));
  EXPECT_EQ(b.dir.Read("WELCOME1.ASC"), b.dir.Read("AGAIN.ASC"));
  EXPECT_FALSE(b.dir.Read("WELCOME1.ANS").empty());
}

TEST(DoorEditorProgram, CallerWritesAndSavesThenEditsIt) {
  Board b;
  {
    auto line = CallerLine::Pipes(Emulation::kCp437);
    auto door = b.StartCaller(line.get());
    ASSERT_TRUE(door);
    NewBulletinHeader(*line, "First post");
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "Hello board"));
    ASSERT_NO_FATAL_FAILURE(Key(*line, "\r"));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "second row"));
    EXPECT_TRUE(line->WaitForTextAt(7, 1, "Hello board")) << line->Dump();
    EXPECT_TRUE(line->WaitForTextAt(8, 1, "second row")) << line->Dump();
    ASSERT_TRUE(line->Send("\x1a"));
    EXPECT_EQ(door->WaitForExit().code, 200);
  }
  int count = -1;
  std::vector<BulletinRecord> recs = Records(b.DataPath(), &count);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(recs[0].UserName, "John Smith");
  EXPECT_EQ(recs[0].WhoFrom, "John Smith");
  EXPECT_EQ(recs[0].WhoTo, "Everyone");
  EXPECT_EQ(recs[0].Subject, std::string(17, ' ') + "First post" + std::string(17, ' '));
  EXPECT_EQ(recs[0].Expires - recs[0].Created, 14);
  EXPECT_EQ(recs[0].TextGrid.Row(7).substr(0, 12), "Hello board ");
  EXPECT_EQ(recs[0].TextGrid.Row(8).substr(0, 11), "second row ");
  EXPECT_EQ(recs[0].TextGrid.Row(1), std::string(79, ' '));
  ExpectDisplayFilesAsGenerated(b);
  EXPECT_FALSE(b.dir.Read("INUSE.TKW").size() > 0);

  // The same caller comes back and edits it.
  {
    auto line = CallerLine::Pipes(Emulation::kCp437);
    auto door = b.StartCaller(line.get());
    ASSERT_TRUE(door);
    ASSERT_TRUE(line->WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << line->Dump();
    ASSERT_TRUE(line->Send("P"));
    ASSERT_TRUE(line->WaitForText("Bulletin: 1   Subject: First post")) << line->Dump();
    ASSERT_TRUE(line->WaitForText("Enter bulletin number to edit =>")) << line->Dump();
    ASSERT_TRUE(line->Send("1\r"));
    ASSERT_NO_FATAL_FAILURE(EditBulletinHeader(*line, "Sysop"));
    EXPECT_TRUE(line->WaitForTextAt(7, 1, "Hello board")) << "the stored text is shown" << line->Dump();
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "Howdy"));
    ASSERT_TRUE(line->Send("\x1a"));
    EXPECT_EQ(door->WaitForExit().code, 200);
  }
  recs = Records(b.DataPath(), &count);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(recs[0].WhoTo, "Sysop");
  EXPECT_EQ(recs[0].TextGrid.Row(7).substr(0, 12), "Howdy board ");
  EXPECT_EQ(recs[0].TextGrid.Row(8).substr(0, 11), "second row ");
  ExpectDisplayFilesAsGenerated(b);
}

TEST(DoorEditorProgram, LineModeHeaderAndAPasteKeepEveryKey) {
  Board b;
  // Ten lines as a terminal pastes them, CR between lines; the third is
  // longer than the window and wraps at a blank.
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    lines.push_back("Pasted line " + std::to_string(i) + " of the text, as a caller copies it from another window.");
  }
  lines[2] = "This line is longer than the window is wide, so the editor wraps its last word onto the next";
  std::string paste;
  for (const std::string& l : lines) paste += (paste.empty() ? "" : "\r") + l;
  ASSERT_GT(paste.size(), 700u);
  {
    auto line = CallerLine::Pipes(Emulation::kCp437);
    auto door = b.StartCaller(line.get());
    ASSERT_TRUE(door);
    ASSERT_TRUE(line->WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << line->Dump();
    ASSERT_TRUE(line->Send("N"));
    ASSERT_TRUE(line->WaitForText("Press a key to continue")) << line->Dump();
    ASSERT_TRUE(line->Send("\r"));
    ASSERT_TRUE(line->WaitForText("To who(m) the bulletin is addressed [Default=Everyone]")) << line->Dump();
    // A line-mode client: addressee, subject and expiry in one write.
    ASSERT_TRUE(line->Send("Sysop\r\nHello socket\r\n\r\n"));
    ASSERT_TRUE(line->WaitForText("Enter Text")) << line->Dump();
    ASSERT_TRUE(line->Send(paste));
    ASSERT_TRUE(line->WaitForTextAt(17, 1, lines[9])) << line->Dump();
    ASSERT_TRUE(line->Send("\x1a"));
    EXPECT_EQ(door->WaitForExit().code, 200);
  }
  int count = -1;
  const std::vector<BulletinRecord> recs = Records(b.DataPath(), &count);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].WhoTo, "Sysop");
  EXPECT_EQ(recs[0].Subject, std::string(16, ' ') + "Hello socket" + std::string(16, ' '));
  const BulletinGrid& g = recs[0].TextGrid;
  auto row = [&g](int r) {
    std::string t(g.Row(r));
    return t.erase(t.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(7), lines[0]);
  EXPECT_EQ(row(8), lines[1]);
  EXPECT_EQ(row(9) + " " + row(10), lines[2]);
  EXPECT_EQ(row(10), "word onto the next") << "the word that reached the edge moved down whole";
  for (int r = 11; r <= 17; ++r) EXPECT_EQ(row(r), lines[static_cast<std::size_t>(r - 8)]) << "row " << r;
  for (int r = 1; r <= BulletinGrid::kRows; ++r) {
    for (char c : g.Row(r)) EXPECT_GE(static_cast<unsigned char>(c), 32u) << "row " << r;
  }
  ExpectDisplayFilesAsGenerated(b);
}

TEST(DoorEditorProgram, WithoutGenerateOnExitOnlyTheDataFileChanges) {
  Board b(false);
  auto line = CallerLine::Pipes(Emulation::kCp437);
  auto door = b.StartCaller(line.get());
  ASSERT_TRUE(door);
  NewBulletinHeader(*line, "Quiet");
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "x"));
  ASSERT_TRUE(line->Send("\x1a"));
  EXPECT_EQ(door->WaitForExit().code, 200);
  int count = -1;
  EXPECT_EQ(Records(b.DataPath(), &count).size(), 1u);
  EXPECT_TRUE(b.dir.Read("WELCOME1.ANS").empty());
  EXPECT_TRUE(b.dir.Read("WELCOME1.ASC").empty());
}

TEST(DoorEditorProgram, SysopIncludesAFileWithAltI) {
  Board b;
  ASSERT_TRUE(b.dir.Write("inc.txt", "Included from a file\r\nsecond included line\r\n"));
  auto door = b.StartLocal();
  ASSERT_TRUE(door);
  NewBulletinHeader(*door, "Included");
  ASSERT_TRUE(door->Send("\x1b" "i"));
  ASSERT_TRUE(door->WaitForText("File to include:")) << door->Dump();
  ASSERT_TRUE(door->Send(b.dir.File("inc.txt") + "\r"));
  ASSERT_TRUE(door->WaitForTextAt(7, 1, "Included from a file")) << door->Dump();
  ASSERT_TRUE(door->WaitForTextAt(8, 1, "second included line")) << door->Dump();
  ASSERT_TRUE(door->WaitForText("Enter Text")) << door->Dump();
  ASSERT_TRUE(door->Send("\x1a"));
  EXPECT_EQ(door->WaitForExit().code, 200);
  int count = -1;
  std::vector<BulletinRecord> recs = Records(b.DataPath(), &count);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].UserName, "Sam Sysop");
  EXPECT_EQ(recs[0].TextGrid.Row(7).substr(0, 21), "Included from a file ");
  EXPECT_EQ(recs[0].TextGrid.Row(8).substr(0, 21), "second included line ");
  EXPECT_EQ(recs[0].Expires - recs[0].Created, 1096) << "the sysop's default term";
  ExpectDisplayFilesAsGenerated(b);
}

TEST(DoorEditorProgram, LostCarrierInTheEditorStoresNothing) {
  Board b;
  // One bulletin of someone else is stored already.
  ASSERT_TRUE(CreateBulletinFile(RealFileSystem(), b.DataPath(), nullptr).ok());
  const BulletinRecord other = ::tkw::testing::StoredBulletin("Jane Doe", "Hers");
  ASSERT_TRUE(StoreBulletin(RealFileSystem(), b.DataPath(), other, nullptr, 0, nullptr).ok());
  const std::string before = b.dir.Read("BULLETIN.TKW");

  auto line = CallerLine::Pipes(Emulation::kCp437);
  auto door = b.StartCaller(line.get());
  ASSERT_TRUE(door);
  NewBulletinHeader(*line, "Never saved");
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "abc"));
  line->HangUp();
  EXPECT_EQ(door->WaitForExit().code, 1);
  EXPECT_EQ(b.dir.Read("BULLETIN.TKW"), before);
  EXPECT_FALSE(std::filesystem::exists(b.dir.File("INUSE.TKW")));
}

// The kept texts beside the data file.
std::vector<std::string> KeptTexts(const Board& b) {
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(b.dir.path())) {
    if (e.path().filename().string().starts_with("UNSAVED-")) kept.push_back(e.path().string());
  }
  return kept;
}

// A caller's line that drops, or five idle minutes, in the editor: what was
// typed is kept in a file only the door's user may read, offered back to
// that caller (never to another) on the next call, and gone once the
// bulletin it went into is stored.
TEST(DoorEditorProgram, AHangUpOrATimeOutInTheEditorKeepsTheTextForThatCallerAlone) {
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "inactivity");
    Board b;
    {
      auto line = CallerLine::Pipes(Emulation::kCp437);
      PtyOptions o = b.DoorOptions();
      if (!hang_up) o = ptytest::OnAFastClock(o);
      o.caller = line.get();
      auto door = StartDoor(o);
      ASSERT_TRUE(door);
      NewBulletinHeader(*line, "Lost");
      ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "Kept across calls"));
      if (hang_up) line->HangUp();
      EXPECT_EQ(door->WaitForExit().code, hang_up ? 1 : 3) << line->Dump();
      if (!hang_up) {
        EXPECT_TRUE(line->WaitForText("Its text is kept for your next call.")) << line->Dump();
      }
    }
    const std::vector<std::string> kept = KeptTexts(b);
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string text = b.dir.Read(std::filesystem::path(kept[0]).filename().string());
    EXPECT_TRUE(text.starts_with("Tackwright: a bulletin left unsaved when the call ended\r\nCaller:  John Smith\r\n"))
        << text;
    EXPECT_NE(text.find("\r\nSubject: Lost\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\n\r\nKept across calls\r\n")) << text;
    // The nightly run names it in its log, with its caller and day.
    {
      PtyOptions o;
      o.argv = {Maint(), b.ConfigPath()};
      o.cwd = b.dir.path();
      auto maint = StartDoor(o);
      ASSERT_TRUE(maint);
      maint->WaitForExit();
      const std::string day = text.substr(text.find("Kept:    ") + 9, 8);
      EXPECT_NE(maint->Output().find("Kept text of John Smith, " + day + " (the call ended): " + kept[0]),
                std::string::npos)
          << maint->Output();
    }

    // Another caller writes a bulletin of her own: nothing is offered.
    b.dir.Write("DORINFO1.DEF", ::tkw::testing::DorinfoText({.first = "JANE", .last = "DOE", .node_line = false}));
    {
      auto line = CallerLine::Pipes(Emulation::kCp437);
      auto door = b.StartCaller(line.get());
      ASSERT_TRUE(door);
      NewBulletinHeader(*line, "Hers");
      ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "x"));
      ASSERT_TRUE(line->Send("\x1a"));
      EXPECT_EQ(door->WaitForExit().code, 200);
      EXPECT_EQ(line->Output().find("Bring it back"), std::string::npos);
    }
    EXPECT_EQ(KeptTexts(b), kept);

    // John calls again: his text comes back into the editor, and once it is
    // stored the kept file goes.
    b.dir.Write("DORINFO1.DEF", ::tkw::testing::DorinfoText({.baud = "19200 BAUD,N,8,1", .node_line = false}));
    {
      auto line = CallerLine::Pipes(Emulation::kCp437);
      auto door = b.StartCaller(line.get());
      ASSERT_TRUE(door);
      ASSERT_NO_FATAL_FAILURE(ptytest::EnterNewBulletinHeader(*line, "Found"));
      ASSERT_TRUE(line->WaitForText("A text you wrote before was kept.  Bring it back into the editor? (Y/N)"))
          << line->Dump();
      ASSERT_TRUE(line->Send("y"));
      ASSERT_TRUE(line->WaitForTextAt(7, 1, "Kept across calls")) << line->Dump();
      ASSERT_TRUE(line->WaitForText("Enter Text")) << line->Dump();
      ASSERT_TRUE(line->Send("\x1a"));
      EXPECT_EQ(door->WaitForExit().code, 200);
    }
    int count = -1;
    const std::vector<BulletinRecord> recs = Records(b.DataPath(), &count);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].UserName, "John Smith");
    EXPECT_EQ(recs[1].TextGrid.Row(7).substr(0, 18), "Kept across calls ");
    EXPECT_TRUE(KeptTexts(b).empty());
  }
}

TEST(DoorEditorProgram, AbortAfterTypingAsksAndEndsWithZero) {
  Board b;
  auto line = CallerLine::Pipes(Emulation::kCp437);
  auto door = b.StartCaller(line.get());
  ASSERT_TRUE(door);
  NewBulletinHeader(*line, "Gone");
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "abc"));
  ASSERT_TRUE(line->Send("\x01"));
  ASSERT_TRUE(line->WaitForText("Are you sure you want to abort? (Y/n) =>")) << line->Dump();
  ASSERT_TRUE(line->Send("y"));
  EXPECT_EQ(door->WaitForExit().code, 0);
  EXPECT_FALSE(std::filesystem::exists(b.DataPath())) << "a data file without bulletins goes at the end";
  EXPECT_FALSE(std::filesystem::exists(b.dir.File("INUSE.TKW")));
}

// ---------------------------------------------------------------------------
// The door's store while tkwmaint compacts the same data file.

BulletinRecord Stored(const std::string& subject, std::uint16_t expires) {
  return ::tkw::testing::StoredBulletin("Caller " + subject, subject, expires);
}

// One save of the door, with the header the door read at its start.
int DoorSave(const std::string& home, const ConfigRecord& cfg, const BulletinRecord& bulletin,
             const BulletinRecord* original, int original_record, std::uint16_t count_read,
             bool generate_on_exit = false) {
  testing::KitRig rig;
  rig.state.HomeDirectory = home;
  rig.state.Config = cfg;
  rig.state.Config.GenerateOnExit = generate_on_exit;
  rig.state.Editor.Window = EditWindowOf(cfg);
  rig.state.Bulletin = bulletin;
  rig.state.BulletinChanged = true;
  rig.state.EditMode = original != nullptr;
  if (original != nullptr) rig.state.EditOriginal = *original;
  rig.state.EditRecordNumber = original_record;
  rig.state.FileHeader.BulletinCount = static_cast<std::uint16_t>(count_read + (original != nullptr ? 0 : 1));
  return rig.Run([&] { RunEditorCommand(rig.state, EditorCommand::kSave); });
}

TEST(DoorEditorProgram, StoreWhileMaintenanceCompacts) {
  ASSERT_TRUE(std::filesystem::exists(Maint())) << "tkwmaint is built with the tests";
  Board b(false);
  constexpr int kRounds = 50;
  constexpr int kFiller = 60;
  int overlapped = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Six bulletins; the 1st, 3rd and 5th have expired and go. Older kept
    // ones in front give the maintenance run enough to do that the door's
    // saves meet it at work.
    std::vector<BulletinRecord> start;
    for (int i = 1; i <= kFiller; ++i) start.push_back(Stored("f" + std::to_string(i), 65000));
    for (int i = 1; i <= 6; ++i) start.push_back(Stored("r" + std::to_string(i), i % 2 == 1 ? 1 : 65000));
    ::tkw::testing::WriteBytes(b.DataPath(), ::tkw::testing::DataFileOf(start));

    const pid_t maint = SpawnMaint(b.dir.path(), b.ConfigPath());
    ASSERT_GT(maint, 0);
    // The door edits record 6 (it read it before the run began) and saves
    // new bulletins for as long as the maintenance run lasts.
    const int n = static_cast<int>(start.size());
    BulletinRecord edited = start.back();
    edited.Subject = "r6 edited " + std::to_string(round);
    EXPECT_EQ(DoorSave(b.HomeDirectory(), b.cfg, edited, &start.back(), n, static_cast<std::uint16_t>(n)), 200);
    std::vector<std::string> added;
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(maint, &status, WNOHANG)) == 0 || added.empty()) {
      const std::string subject = "new " + std::to_string(round) + "." + std::to_string(added.size());
      EXPECT_EQ(DoorSave(b.HomeDirectory(), b.cfg, Stored(subject, 65000), nullptr, 0, static_cast<std::uint16_t>(n)),
                200);
      added.push_back(subject);
      if (done == maint) break;
    }
    if (done == 0) {
      ASSERT_EQ(::waitpid(maint, &status, 0), maint);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 200 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    if (added.size() > 1) ++overlapped;

    int count = -1;
    const std::vector<BulletinRecord> recs = Records(b.DataPath(), &count);
    EXPECT_EQ(count, static_cast<int>(recs.size())) << "round " << round;
    std::map<std::string, int> seen;
    for (const BulletinRecord& r : recs) ++seen[r.Subject];
    for (const auto& [subject, n] : seen) EXPECT_EQ(n, 1) << subject << " written twice, round " << round;
    EXPECT_EQ(seen.count("r2"), 1u) << "round " << round;
    EXPECT_EQ(seen.count("r4"), 1u) << "round " << round;
    EXPECT_EQ(seen.count(edited.Subject), 1u) << "the edit, round " << round;
    EXPECT_EQ(seen.count("r6"), 0u) << "the old text of the edit, round " << round;
    for (const std::string& a : added) EXPECT_EQ(seen.count(a), 1u) << a;
    for (const char* gone : {"r1", "r3", "r5"}) EXPECT_EQ(seen.count(gone), 0u) << gone << ", round " << round;
    EXPECT_EQ(recs.size(), kFiller + 3 + added.size()) << "round " << round;
  }
  RecordProperty("rounds_with_saves_during_the_run", overlapped);
}

// The door's generate-on-exit while tkwmaint removes bulletins and
// regenerates: both regenerate under the data file's writer lock, so the
// display files are always one whole generation of the data file as it
// ends, never the two runs' bytes mixed or a removed bulletin shown.
TEST(DoorEditorProgram, DoorRegenerationWhileMaintenanceRegenerates) {
  ASSERT_TRUE(std::filesystem::exists(Maint())) << "tkwmaint is built with the tests";
  Board b(true);
  constexpr int kRounds = 20;
  constexpr int kFiller = 60;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<BulletinRecord> start;
    for (int i = 1; i <= kFiller; ++i) start.push_back(Stored("f" + std::to_string(i), i % 3 == 0 ? 1 : 65000));
    ::tkw::testing::WriteBytes(b.DataPath(), ::tkw::testing::DataFileOf(start));

    const pid_t maint = SpawnMaint(b.dir.path(), b.ConfigPath());
    ASSERT_GT(maint, 0);
    const auto n = static_cast<std::uint16_t>(start.size());
    int status = 0;
    pid_t done = 0;
    for (int saved = 0; (done = ::waitpid(maint, &status, WNOHANG)) == 0 || saved == 0; ++saved) {
      const std::string subject = "new " + std::to_string(round) + "." + std::to_string(saved);
      EXPECT_EQ(DoorSave(b.HomeDirectory(), b.cfg, Stored(subject, 65000), nullptr, 0, n, true), 200);
      if (done == maint) break;
    }
    if (done == 0) {
      ASSERT_EQ(::waitpid(maint, &status, 0), maint);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 200);
    ExpectDisplayFilesAsGenerated(b);
  }
}

}  // namespace
}  // namespace tkw::door
