// build/tkwdoor with --multinode: callers on several nodes of one board in
// the door at the same time, each on its own pseudo-terminal and drop
// file, saving at once; the limits reached from several nodes at once; one
// bulletin edited on two nodes; and, without the option, the second node
// still told the door is in use.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/text.h"
#include "tests/harness/pty_session.h"
#include "tests/support/data_file.h"
#include "tests/support/door_program.h"
#include "tests/support/dorinfo.h"
#include "tests/support/raw_data_file.h"

namespace tkw::ptytest {
namespace {

using ::tkw::testing::DataFileOf;
using ::tkw::testing::ReadDataFile;
using ::tkw::testing::StoredBulletin;

constexpr char kTemplate[] = "\x1b[0;1;37;44m  From:\r\n    To:\r\n\r\n Subject:\r\n";


// One node: its drop file (DORINFOn.DEF, naming caller FIRST Nn) and a
// door on it.
struct NodeRun {
  std::unique_ptr<CallerLine> line;
  std::unique_ptr<PtySession> door;
};

NodeRun StartNode(const CallerBoard& b, int node, const std::string& last, bool multinode = true) {
  const std::string drop = "DORINFO" + std::to_string(node) + ".DEF";
  testing::DorinfoFields f;
  f.first = "Caller";
  f.last = last;
  b.dir.Write(drop, testing::DorinfoText(f));
  NodeRun n;
  n.line = CallerLine::Pipes(Emulation::kCp437);
  std::vector<std::string> params{"--drop-file", b.dir.File(drop)};
  if (multinode) params.push_back("--multinode");
  PtyOptions o = b.DoorOptions(params);
  o.caller = n.line.get();
  n.door = StartDoor(o);
  return n;
}

// The data file's subjects and how often each is stored; *count is the
// number of records the file holds.
std::map<std::string, int> Subjects(const std::string& file, int* count) {
  int in_header = -1;
  const std::vector<BulletinRecord> records = ReadDataFile(file, &in_header);
  *count = static_cast<int>(records.size());
  std::map<std::string, int> seen;
  for (const BulletinRecord& r : records) ++seen[std::string(Trim(r.Subject))];
  return seen;
}

// Six callers on six nodes, all in the editor, all pressing Ctrl-Z at
// once: every bulletin stored once, the count right, and the display files
// that the last save regenerated hold them all.
TEST(MultiNode, CallersOnEveryNodeSaveAtOnce) {
  CallerBoard b(kTemplate, true);
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf({StoredBulletin("Mary Jones", "marys news")})));
  constexpr int kNodes = 6;
  std::vector<NodeRun> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    nodes.push_back(StartNode(b, n, "N" + std::to_string(n)));
    ASSERT_TRUE(nodes.back().door);
    ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*nodes.back().line, "node " + std::to_string(n) + " news"));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*nodes.back().line, "From node " + std::to_string(n)));
  }
  for (NodeRun& n : nodes) ASSERT_TRUE(n.line->Send("\x1a"));
  for (NodeRun& n : nodes) EXPECT_EQ(n.door->WaitForExit().code, 200) << n.door->Dump();

  int count = 0;
  const auto seen = Subjects(b.dir.Read("BULLETIN.TKW"), &count);
  EXPECT_EQ(count, kNodes + 1);
  EXPECT_EQ(seen.at("marys news"), 1);
  const std::string shown = b.dir.Read("WELCOME1.ASC");
  for (int n = 1; n <= kNodes; ++n) {
    const std::string subject = "node " + std::to_string(n) + " news";
    EXPECT_EQ(seen.count(subject) ? seen.at(subject) : 0, 1) << subject;
    EXPECT_NE(shown.find("From node " + std::to_string(n)), std::string::npos) << subject;
  }
  // Every marker went with its door.
  for (const auto& e : std::filesystem::directory_iterator(b.dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("INUSE")) << e.path();
  }
}

// Without the option a second node is told the door is in use (12), as
// before; with it, the same caller on a second node still is.
TEST(MultiNode, WithoutTheOptionTheSecondNodeGets12AndOneCallerNeverTwice) {
  for (bool multinode : {false, true}) {
    SCOPED_TRACE(multinode ? "--multinode, the same caller" : "one node at a time");
    CallerBoard b(kTemplate, false);
    NodeRun first = StartNode(b, 1, "Smith", multinode);
    ASSERT_TRUE(first.door);
    ASSERT_TRUE(first.line->WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << first.line->Dump();
    NodeRun second = StartNode(b, 2, multinode ? "Smith" : "Jones", multinode);
    ASSERT_TRUE(second.door);
    EXPECT_TRUE(second.line->WaitForText("is currently being played by Caller Smith on another node."))
        << second.line->Dump();
    ASSERT_TRUE(second.line->Send("\r"));
    EXPECT_EQ(second.door->WaitForExit().code, 12) << second.door->Dump();
    first.door->Kill();
  }
}

// The board's total reached by saves from several nodes at the same time:
// never one past it, and every text refused is kept, with the limit's own
// lines and code.
TEST(MultiNode, TheTotalReachedFromSeveralNodesAtOnceIsNeverPassed) {
  CallerBoard b(kTemplate, false);
  b.cfg.TotalBulletins = 5;  // 2 stored: room for two more
  ASSERT_TRUE(WriteConfigFile(b.ConfigPath(), b.cfg).ok());
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf({StoredBulletin("Mary Jones", "one"), StoredBulletin("Mary Jones", "two")})));
  constexpr int kNodes = 5;
  std::vector<NodeRun> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    nodes.push_back(StartNode(b, n, "N" + std::to_string(n)));
    ASSERT_TRUE(nodes.back().door);
    ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*nodes.back().line, "try " + std::to_string(n)));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*nodes.back().line, "Text of " + std::to_string(n)));
  }
  for (NodeRun& n : nodes) ASSERT_TRUE(n.line->Send("\x1a"));
  int stored = 0;
  int refused = 0;
  for (NodeRun& n : nodes) {
    // The limit's refusal waits for Enter, as at the start: looked for
    // until the door either shows it or ends.
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    bool asked = false;
    while (!asked && n.door->Running() && std::chrono::steady_clock::now() < deadline) {
      asked = n.line->WaitForText("Press ENTER to continue", std::chrono::milliseconds(50));
    }
    if (asked) {
      ASSERT_TRUE(n.line->Send("\r"));
    }
    const int code = n.door->WaitForExit().code;
    EXPECT_TRUE(code == 200 || code == 16) << code << n.door->Dump();
    stored += code == 200;
    refused += code == 16;
  }
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(refused, kNodes - 2);
  int count = 0;
  const auto seen = Subjects(b.dir.Read("BULLETIN.TKW"), &count);
  EXPECT_EQ(count, 4);
  // Every refused text is in a kept file of its own.
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(b.dir.path())) {
    if (!e.path().filename().string().starts_with("UNSAVED-")) continue;
    ++kept;
    const std::string text = b.dir.Read(e.path().filename().string());
    EXPECT_NE(text.find("Text of "), std::string::npos) << text;
  }
  EXPECT_EQ(kept, kNodes - 2);
}

// One bulletin edited on two nodes at the same time (the caller's own
// marker gone, as when the sysop cleared the board's markers): the second
// save finds the first one's text and stores its own as a new bulletin;
// both texts are kept, neither overwritten.
TEST(MultiNode, OneBulletinEditedOnTwoNodesKeepsBothTexts) {
  CallerBoard b(kTemplate, false);
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf({StoredBulletin("Caller Smith", "smiths news")})));
  auto edit = [&](int node) {
    NodeRun n = StartNode(b, node, "Smith");
    EXPECT_TRUE(n.door);
    EXPECT_TRUE(n.line->WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << n.line->Dump();
    n.line->Send("P");
    EXPECT_TRUE(n.line->WaitForText("Enter bulletin number to edit =>")) << n.line->Dump();
    n.line->Send("1\r");
    EXPECT_NO_FATAL_FAILURE(EditBulletinHeader(*n.line, "", "smiths news"));
    return n;
  };
  NodeRun one = edit(1);
  for (const auto& e : std::filesystem::directory_iterator(b.dir.path())) {
    if (e.path().filename().string().starts_with("INUSE-")) std::filesystem::remove(e.path());
  }
  NodeRun two = edit(2);
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*one.line, "FIRST "));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*two.line, "SECOND "));
  ASSERT_TRUE(one.line->Send("\x1a"));
  EXPECT_EQ(one.door->WaitForExit().code, 200) << one.door->Dump();
  ASSERT_TRUE(two.line->Send("\x1a"));
  EXPECT_EQ(two.door->WaitForExit().code, 200) << two.door->Dump();
  // Told that the bulletin had changed, and that theirs is a new one.
  EXPECT_TRUE(two.line->WaitForText("stored as new")) << two.line->Dump();

  const std::string file = b.dir.Read("BULLETIN.TKW");
  ASSERT_EQ(file.size(), 3u * layout::kBulletinRecordSize);
  int count = -1;
  const std::vector<BulletinRecord> records = ReadDataFile(file, &count);
  ASSERT_EQ(records.size(), 2u);
  auto text_of = [&](int n) {
    const BulletinGrid& g = records[static_cast<std::size_t>(n - 1)].TextGrid;
    return std::string(g.Cells.begin(), g.Cells.end());
  };
  EXPECT_NE(text_of(1).find("FIRST"), std::string::npos);
  EXPECT_EQ(text_of(1).find("SECOND"), std::string::npos);
  EXPECT_NE(text_of(2).find("SECOND"), std::string::npos);
  EXPECT_EQ(records[1].UserName, "Caller Smith");
}

// A busy evening: rounds of six nodes saving at once while the nightly run
// works in a loop, two doors of each round killed (SIGKILL) as their
// callers press Ctrl-Z. Their nodes get in again the next round, past the
// dead doors' markers; every bulletin a door said was stored is there once,
// a killed one at most once, none half written, and the last nightly run
// finds a sound file.
TEST(MultiNode, KilledDoorsAndTheNightlyRunNeverCostABulletin) {
  CallerBoard b(kTemplate, true);
  b.cfg.TotalBulletins = 999;
  ASSERT_TRUE(WriteConfigFile(b.ConfigPath(), b.cfg).ok());
  std::vector<BulletinRecord> start;
  for (int i = 1; i <= 6; ++i) start.push_back(StoredBulletin("Old " + std::to_string(i), "old " + std::to_string(i), i % 2 ? 1 : 65000));
  ASSERT_TRUE(b.dir.Write("BULLETIN.TKW", DataFileOf(start)));

  std::atomic<bool> stop{false};
  std::atomic<int> nightly_failures{0};
  std::thread nightly([&] {
    while (!stop) {
      const int code = RunMaint(b.dir.path(), b.ConfigPath());
      if (code != 0 && code != 200) ++nightly_failures;
    }
  });
  // Kills land where the saves are: at the next change of the data file or
  // of a journal after the killed caller's Ctrl-Z, whichever door made it.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, b.dir.path().c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  std::set<std::string> acknowledged;
  std::set<std::string> killed;
  int interrupted = 0;  // kills that left a journal behind
  constexpr int kRounds = 3;
  constexpr int kNodes = 6;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<NodeRun> nodes;
    for (int n = 1; n <= kNodes; ++n) {
      nodes.push_back(StartNode(b, n, "R" + std::to_string(round) + "N" + std::to_string(n)));
      ASSERT_TRUE(nodes.back().door);
      ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*nodes.back().line, "r" + std::to_string(round) + "n" + std::to_string(n)));
      ASSERT_NO_FATAL_FAILURE(TypeSlowly(*nodes.back().line, "Evening text"));
    }
    for (int n = 1; n <= kNodes; ++n) {
      ASSERT_TRUE(nodes[static_cast<std::size_t>(n - 1)].line->Send("\x1a"));
      if (n == 2 || n == 5) {
        WaitForFileEvent(watch, n == 2 ? "BULLETIN.TKW.jnl" : "BULLETIN.TKW", n == 2 ? IN_CLOSE_WRITE : IN_MODIFY);
        nodes[static_cast<std::size_t>(n - 1)].door->Kill(SIGKILL);
        interrupted += std::filesystem::exists(b.dir.File("BULLETIN.TKW.jnl")) ? 1 : 0;
      }
    }
    for (int n = 1; n <= kNodes; ++n) {
      const std::string subject = "r" + std::to_string(round) + "n" + std::to_string(n);
      if (n == 2 || n == 5) {
        killed.insert(subject);
        continue;
      }
      EXPECT_EQ(nodes[static_cast<std::size_t>(n - 1)].door->WaitForExit().code, 200)
          << nodes[static_cast<std::size_t>(n - 1)].door->Dump();
      acknowledged.insert(subject);
    }
  }
  ::close(watch);
  stop = true;
  nightly.join();
  EXPECT_EQ(nightly_failures, 0);
  const int last = RunMaint(b.dir.path(), b.ConfigPath());
  EXPECT_TRUE(last == 0 || last == 200) << last;
  EXPECT_FALSE(std::filesystem::exists(b.dir.File("BULLETIN.TKW.jnl")));

  const std::string file = b.dir.Read("BULLETIN.TKW");
  ASSERT_EQ(file.size() % layout::kBulletinRecordSize, 0u);
  int count = 0;
  const auto seen = Subjects(file, &count);
  int kept_killed = 0;
  for (const auto& [subject, times] : seen) {
    EXPECT_EQ(times, 1) << subject;
    kept_killed += killed.count(subject) ? 1 : 0;
  }
  for (const std::string& subject : acknowledged) EXPECT_EQ(seen.count(subject), 1u) << subject;
  for (const char* gone : {"old 1", "old 3", "old 5"}) EXPECT_EQ(seen.count(gone), 0u) << gone;
  EXPECT_EQ(count, 3 + static_cast<int>(acknowledged.size()) + kept_killed);
  int in_header = -1;
  const std::vector<BulletinRecord> records = ReadDataFile(file, &in_header);
  EXPECT_EQ(in_header, count) << "the header counts every record";
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_FALSE(records[i].UserName.empty()) << "record " << i + 1;
  RecordProperty("killed_saves_stored", kept_killed);
  RecordProperty("kills_with_a_journal_left", interrupted);
}

}  // namespace
}  // namespace tkw::ptytest
