// build/tkwdoor meeting the nightly run on the same data file, each step
// made to happen at a chosen moment: tkwmaint compacting between the edit
// list and the caller's answer, and a lock holder that never lets go (a
// stopped tkwmaint) while the caller saves; and a data file the door's user
// may not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/text.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/data_file.h"
#include "tests/support/door_program.h"
#include "tests/support/raw_data_file.h"

extern char** environ;

namespace tkw::ptytest {
namespace {

using ::tkw::testing::DataFileOf;
using ::tkw::testing::ReadDataFile;
using ::tkw::testing::RecordBytesOf;
// Its subject also on text row 7, where the default window shows it.
BulletinRecord Stored(const std::string& owner, const std::string& subject, std::uint16_t expires) {
  BulletinRecord b = ::tkw::testing::StoredBulletin(owner, subject, expires);
  for (std::size_t i = 0; i < subject.size(); ++i) b.TextGrid.At(7, static_cast<int>(i) + 1) = subject[i];
  return b;
}

constexpr char kTemplate[] = "\x1b[0;1;37;44m  From:\r\n    To:\r\n\r\n Subject:\r\n";


// A holder of the data file's lock (its lock file beside it) that never
// lets go, as a stopped nightly run looks to the door: the descriptor, or -1.
int HoldTheLockOf(const std::string& path) {
  const int fd = ::open((path + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The names of the failed saves' text files in dir.
std::vector<std::string> KeptTextFiles(const std::string& dir) {
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("UNSAVED-")) kept.push_back(name);
  }
  return kept;
}


// The edit list shows John Smith's bulletin; before he answers, the nightly
// run removes Old Guy's expired bulletin ahead of his, so every later record
// moves forward by one. His answer still opens his own bulletin, and the
// save rewrites it where it now lies: Mary Jones's bulletin keeps every byte.
TEST(NightlyRunMeetsTheDoor, AnEditListedBeforeACompactionSavesIntoTheCallersOwnBulletin) {
  const BulletinRecord old_guy = Stored("Old Guy", "expired long ago", 1);
  const BulletinRecord john = Stored("John Smith", "johns news", 65000);
  const BulletinRecord mary = Stored("Mary Jones", "marys news", 65000);
  const struct {
    const char* name;
    std::vector<BulletinRecord> start;
    const char* answer;  // John's display number as listed
    int johns_record_after;  // after the compaction (1-based)
  } cases[] = {
      {"John's bulletin before Mary's", {old_guy, john, mary}, "2", 1},
      {"John's bulletin the newest", {old_guy, mary, john}, "1", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallerBoard b(kTemplate, false);
    ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf(c.start)));
    auto line = CallerLine::Pipes(Emulation::kCp437);
    PtyOptions o = b.DoorOptions();
    o.caller = line.get();
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_TRUE(line->WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << line->Dump();
    ASSERT_TRUE(line->Send("P"));
    ASSERT_TRUE(line->WaitForText("Enter bulletin number to edit =>")) << line->Dump();
    EXPECT_TRUE(line->WaitForText(std::string("Bulletin: ") + c.answer + "   Subject: johns news")) << line->Dump();

    // The nightly run, whole, while the list is on the caller's screen.
    ASSERT_EQ(RunMaint(b.dir.path(), b.ConfigPath()), 200);
    ASSERT_EQ(b.dir.Read("BULLETIN.TKW"), DataFileOf({c.start[1], c.start[2]}));

    ASSERT_TRUE(line->Send(std::string(c.answer) + "\r"));
    // His own subject is offered, not the one now at his old number.
    ASSERT_NO_FATAL_FAILURE(EditBulletinHeader(*line, "", "johns news"));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "EDITED "));
    ASSERT_TRUE(line->Send("\x1a"));
    const ExitResult end = door->WaitForExit();
    EXPECT_EQ(end.code, 200) << end << door->Dump();

    const std::string file = b.dir.Read("BULLETIN.TKW");
    ASSERT_EQ(file.size(), 3u * layout::kBulletinRecordSize);
    const int marys_record = 3 - c.johns_record_after;
    EXPECT_EQ(file.substr(static_cast<std::size_t>(marys_record) * layout::kBulletinRecordSize,
                          layout::kBulletinRecordSize),
              RecordBytesOf(mary));
    int count = -1;
    const std::vector<BulletinRecord> records = ReadDataFile(file, &count);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(count, 2);
    const BulletinRecord& saved = records[static_cast<std::size_t>(c.johns_record_after - 1)];
    EXPECT_EQ(saved.UserName, "John Smith");
    EXPECT_NE(saved.Subject.find("johns news"), std::string::npos) << saved.Subject;  // centred as typed
    EXPECT_NE(saved.TextGrid.Row(7).find("EDITED"), std::string::npos) << saved.TextGrid.Row(7);
    EXPECT_EQ(saved.Created, TodayDayNumber());
  }
}

// A nightly run that stopped while it holds the data file's lock, taken
// while the caller writes (here: the test holds it and never lets go). The
// caller's save waits its bound, is told the board is busy, and ends with
// 12, in use; the text is in the file the console line names, and the data
// file is as it was.
TEST(NightlyRunMeetsTheDoor, AStoppedLockHolderCostsTheCallerNoText) {
  CallerBoard b(kTemplate, true);
  const std::string start = DataFileOf({Stored("Mary Jones", "marys news", 65000)});
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", start));

  auto line = CallerLine::Pipes(Emulation::kCp437);
  PtyOptions o = OnAFastClock(b.DoorOptions());
  o.caller = line.get();
  auto door = StartDoor(o);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*line, "Kept anyway"));
  const int holder = HoldTheLockOf(b.DataPath());
  ASSERT_GE(holder, 0);
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "Words worth keeping"));
  ASSERT_TRUE(line->Send("\x1a"));
  const ExitResult end = door->WaitForExit();
  EXPECT_EQ(end.code, 12) << end << door->Dump();
  EXPECT_TRUE(line->WaitForText("The board is busy: your bulletin could not be stored now.")) << line->Dump();
  ::close(holder);

  EXPECT_EQ(b.dir.Read("BULLETIN.TKW"), start);
  const std::vector<std::string> kept = KeptTextFiles(b.dir.path());
  ASSERT_EQ(kept.size(), 1u);
  const std::string text = b.dir.Read(kept[0]);
  EXPECT_NE(text.find("Subject: Kept anyway\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Words worth keeping\r\n"), std::string::npos) << text;
  // The console line (standard error: the terminal) says why and names the
  // kept file (in the bytes: on the screen a long name wraps).
  EXPECT_TRUE(door->WaitForText("The board was busy:")) << door->Dump();
  EXPECT_TRUE(door->WaitForOutput(kept[0])) << door->Dump();
  EXPECT_FALSE(std::filesystem::exists(b.dir.File("INUSE.TKW")));
}

// The caller hangs up (the BBS sends SIGHUP) while the save waits for the
// lock: the run ends as a lost carrier at once, not at the bound, and the
// text is kept all the same, the console told where.
TEST(NightlyRunMeetsTheDoor, AHangUpDuringTheWaitForTheLockKeepsTheText) {
  CallerBoard b(kTemplate, false);
  const std::string start = DataFileOf({Stored("Mary Jones", "marys news", 65000)});
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", start));

  auto line = CallerLine::Pipes(Emulation::kCp437);
  PtyOptions o = b.DoorOptions();
  o.caller = line.get();
  auto door = StartDoor(o);
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*line, "Hung up"));
  const int holder = HoldTheLockOf(b.DataPath());
  ASSERT_GE(holder, 0);
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*line, "Gone before the lock"));
  ASSERT_TRUE(line->Send("\x1a"));
  ASSERT_TRUE(line->WaitForText("The board is busy: waiting")) << line->Dump();
  ASSERT_EQ(::kill(door->pid(), SIGHUP), 0);
  const ExitResult end = door->WaitForExit();
  EXPECT_EQ(end.code, 1) << end << door->Dump();
  ::close(holder);
  EXPECT_EQ(b.dir.Read("BULLETIN.TKW"), start);
  const std::vector<std::string> kept = KeptTextFiles(b.dir.path());
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(b.dir.Read(kept[0]).find("Gone before the lock\r\n"), std::string::npos);
  EXPECT_TRUE(door->WaitForText("the bulletin's text is kept in")) << door->Dump();
}


// A door killed (SIGKILL) in the middle of its save: once its journal is
// written, and once it has begun to write the data file. Whatever the kill
// left, the next caller's door puts the file back or finds the save done,
// says so on its console when it had to, takes a bulletin, and the nightly
// run after it works: no caller refused, no bulletin twice, none half.
TEST(KilledSave, TheNextDoorAndTheNightlyRunGoAhead) {
  const struct {
    const char* name;
    const char* file;
    std::uint32_t mask;
  } points[] = {
      {"journal written", "BULLETIN.TKW.jnl", IN_CLOSE_WRITE},
      {"data file being written", "BULLETIN.TKW", IN_MODIFY},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    CallerBoard b(kTemplate, true);
    const std::vector<BulletinRecord> start{Stored("Mary Jones", "marys news", 65000),
                                            Stored("Old Guy", "old news", 1)};  // expired: the nightly run removes it
    ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf(start)));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, b.dir.path().c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    // A caller who writes a bulletin and presses Ctrl-Z.
    auto save = [&](std::unique_ptr<CallerLine>* line, std::unique_ptr<PtySession>* door, const std::string& subject,
                    const std::string& text) {
      *line = CallerLine::Pipes(Emulation::kCp437);
      PtyOptions o = b.DoorOptions();
      o.caller = line->get();
      *door = StartDoor(o);
      ASSERT_TRUE(*door);
      ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(**line, subject));
      ASSERT_NO_FATAL_FAILURE(TypeSlowly(**line, text));
      ASSERT_TRUE((*line)->Send("\x1a"));
    };
    {
      std::unique_ptr<CallerLine> line;
      std::unique_ptr<PtySession> door;
      ASSERT_NO_FATAL_FAILURE(save(&line, &door, "Killed", "Cut short"));
      ASSERT_TRUE(WaitForFileEvent(watch, point.file, point.mask));
      door->Kill(SIGKILL);
    }
    ::close(watch);
    const bool interrupted = std::filesystem::exists(b.dir.File("BULLETIN.TKW.jnl"));

    std::unique_ptr<CallerLine> line;
    std::unique_ptr<PtySession> door;
    ASSERT_NO_FATAL_FAILURE(save(&line, &door, "After", "Stored"));
    EXPECT_EQ(door->WaitForExit().code, 200) << door->Dump();
    if (interrupted) {
      EXPECT_TRUE(door->WaitForText("BULLETIN.TKW: a save was cut short")) << door->Dump();
    }
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("BULLETIN.TKW.jnl")));
    EXPECT_EQ(RunMaint(b.dir.path(), b.ConfigPath()), 200);

    const std::string file = b.dir.Read("BULLETIN.TKW");
    ASSERT_EQ(file.size() % layout::kBulletinRecordSize, 0u);
    int count = -1;
    std::map<std::string, int> seen;
    for (const BulletinRecord& r : ReadDataFile(file, &count)) ++seen[std::string(Trim(r.Subject))];
    EXPECT_EQ(seen["marys news"], 1);
    EXPECT_EQ(seen["old news"], 0);
    EXPECT_EQ(seen["After"], 1);
    EXPECT_LE(seen["Killed"], 1);
    EXPECT_EQ(count, 2 + seen["Killed"]);
    RecordProperty(std::string("interrupted_when_") + (point.mask == IN_MODIFY ? "writing" : "journalled"), interrupted);
    EXPECT_NE(b.dir.Read("WELCOME1.ASC").find("Stored"), std::string::npos);
  }
}

// The sysop tried the door as root, so root owns BULLETIN.TKW; the BBS runs
// the door as another user. The door says so before its first question,
// and nobody types a bulletin it cannot store.
TEST(DataFileRights, ADoorThatCannotWriteTheDataFileEndsBeforeItsFirstQuestion) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  CallerBoard b(kTemplate, false);
  const std::string start = DataFileOf({Stored("Mary Jones", "marys news", 65000)});
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", start));
  ASSERT_EQ(::chmod(b.dir.path().c_str(), 0777), 0);  // the in-use marker may be made
  ASSERT_EQ(::chmod(b.DataPath().c_str(), 0644), 0);
  PtyOptions o = b.DoorOptions({"/L", "John", "Smith"});
  o.argv.insert(o.argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  auto door = StartDoor(o);
  ASSERT_TRUE(door);
  const ExitResult end = door->WaitForExit();
  EXPECT_EQ(end.code, 5) << end << door->Dump();
  EXPECT_TRUE(door->WaitForText("Runtime error 5: " + b.DataPath() + ": Permission denied")) << door->Dump();
  EXPECT_EQ(door->Output().find("Create a new bulletin"), std::string::npos) << door->Dump();
  EXPECT_EQ(b.dir.Read("BULLETIN.TKW"), start);
  EXPECT_FALSE(std::filesystem::exists(b.dir.File("INUSE.TKW")));
}

}  // namespace
}  // namespace tkw::ptytest
