// The in-use marker, with real processes where it matters: two doors that
// start together, and a door that dies without its exit routine.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/kit_test.h"

namespace tkw::doorkit {
namespace {

using tkw::testing::PathExists;
using tkw::testing::ReadBytes;
using tkw::testing::ScratchDir;
using tkw::testing::WriteBytes;

constexpr const char kTitle[] = " Tackwright v1.50   ";

std::string MarkerText(const std::string& user) {
  return std::string(kTitle) + " is currently being played by " + user +
         " on another node.\r\n \r\nPlease Try Again Later...\r\n \r\nHit RETURN to continue :\x01\r\n";
}

bool HeldByAnyone(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// One door's kit on its own fake machine, with a caller who answers the
// busy display's ENTER.
// The door's way with the check: a failure ends the run at once.
bool CheckInUse(DoorKit& kit) {
  bool busy = false;
  if (const Status st = kit.DoorCheckInUse(&busy); !st.ok()) kit.DoorFail(st);
  return busy;
}

struct Node {
  explicit Node(const std::string& marker, const std::string& user) {
    kit.DoorInit();
    kit.DoorLocalMode = false;
    kit.DoorAnsi = 1;
    DoorKitTestPeer::Connect(kit, &platform.line, nullptr);
    kit.DoorProgramTitle = kTitle;
    kit.DoorUserName = user;
    kit.DoorInUseName = marker;
    platform.line.Send("\r");
  }
  FakeDoorPlatform platform;
  DoorKit kit{platform, RealFileSystem()};
};

class InUse : public ::testing::Test {
 protected:
  std::string Marker() const { return dir / "INUSE.TKW"; }
  ScratchDir dir;
};

TEST_F(InUse, FreeDoorCreatesTheMarkerAndHoldsItUntilRemoved) {
  Node node(Marker(), "John Smith");
  EXPECT_FALSE(CheckInUse(node.kit));
  EXPECT_EQ(ReadBytes(Marker()), MarkerText("John Smith"));
  EXPECT_TRUE(HeldByAnyone(Marker()));
  node.kit.DoorRemoveInUse();
  EXPECT_FALSE(PathExists(Marker()));
}

TEST_F(InUse, HeldMarkerIsShownAndLeftAlone) {
  Node first(Marker(), "John Smith");
  ASSERT_FALSE(CheckInUse(first.kit));
  Node second(Marker(), "Ann Lee");
  EXPECT_TRUE(CheckInUse(second.kit));
  second.kit.DoorFlush();
  // The other node's text in bright white, without the display code, after
  // which the caller's ENTER was awaited.
  EXPECT_EQ(second.platform.line.sent,
            "\x1b[0;1;37;40m" + std::string(kTitle) +
                " is currently being played by John Smith on another node.\r\n \r\nPlease Try Again "
                "Later...\r\n \r\nHit RETURN to continue :\r\n");
  second.kit.DoorRemoveInUse();  // not this run's marker: nothing happens
  EXPECT_EQ(ReadBytes(Marker()), MarkerText("John Smith"));
  EXPECT_TRUE(HeldByAnyone(Marker()));
}

TEST_F(InUse, MarkerOfADeadRunIsTakenOver) {
  // A door that dies without reaching its exit routine.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Node node(Marker(), "Dead Caller");
    const bool busy = CheckInUse(node.kit);
    ::kill(::getpid(), busy ? SIGTERM : SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(PathExists(Marker()));

  Node node(Marker(), "Live Caller");
  EXPECT_FALSE(CheckInUse(node.kit));
  EXPECT_EQ(ReadBytes(Marker()), MarkerText("Live Caller"));
  node.kit.DoorRemoveInUse();
  EXPECT_FALSE(PathExists(Marker()));
}

// A local user who may only read a marker left by a dead door (here one
// that others may read, as older doors made it) holds a lock on it through
// a read-only descriptor: that lock is no door's, and the next caller gets
// in. The marker the door makes in its place is closed to others.
TEST_F(InUse, AReadOnlyLockOnAStaleMarkerKeepsNobodyOut) {
  WriteBytes(Marker(), MarkerText("Crashed Caller"));
  ASSERT_EQ(::chmod(Marker().c_str(), 0644), 0);
  const int reader = ::open(Marker().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
  Node node(Marker(), "Ann Lee");
  EXPECT_FALSE(CheckInUse(node.kit));
  EXPECT_EQ(ReadBytes(Marker()), MarkerText("Ann Lee"));
  struct stat st {};
  ASSERT_EQ(::stat(Marker().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);
  // Another node still finds this one busy.
  Node second(Marker(), "Bob Ray");
  EXPECT_TRUE(CheckInUse(second.kit));
  node.kit.DoorRemoveInUse();
  ::close(reader);
}

// Every node at once: a node's marker and the caller's. Callers on other
// nodes get in; the same caller on a second node is told the door is busy,
// by the marker that names them, and the node's marker that run took goes
// again.
TEST_F(InUse, NodeAndCallerMarkersLetOtherNodesIn) {
  auto node = [&](const std::string& n, const std::string& user) {
    auto k = std::make_unique<Node>(dir / ("INUSE" + n + ".TKW"), user);
    k->kit.DoorInUseCallerName = dir / ("INUSE-" + user + ".TKW");
    return k;
  };
  auto one = node("1", "John Smith");
  ASSERT_FALSE(CheckInUse(one->kit));
  auto two = node("2", "Ann Lee");
  EXPECT_FALSE(CheckInUse(two->kit));
  auto three = node("3", "John Smith");
  EXPECT_TRUE(CheckInUse(three->kit));
  three->kit.DoorFlush();
  EXPECT_NE(three->platform.line.sent.find("is currently being played by John Smith on another node."),
            std::string::npos);
  EXPECT_FALSE(PathExists(dir / "INUSE3.TKW"));
  EXPECT_TRUE(PathExists(dir / "INUSE-John Smith.TKW"));
  one->kit.DoorRemoveInUse();
  EXPECT_FALSE(PathExists(dir / "INUSE1.TKW"));
  EXPECT_FALSE(PathExists(dir / "INUSE-John Smith.TKW"));
  EXPECT_FALSE(CheckInUse(three->kit));
  // Drop files that name one node for two callers: the node's marker, held,
  // marks and keeps nobody out.
  auto also_two = node("2", "Bob Ray");
  also_two->kit.DoorInUseNameMarksOnly = true;
  EXPECT_FALSE(CheckInUse(also_two->kit));
  EXPECT_TRUE(PathExists(dir / "INUSE-Bob Ray.TKW"));
  also_two->kit.DoorRemoveInUse();
  EXPECT_TRUE(PathExists(dir / "INUSE2.TKW"));  // still Ann Lee's
  two->kit.DoorRemoveInUse();
  three->kit.DoorRemoveInUse();
}

TEST_F(InUse, StaleMarkerFoundIgnoringLetterCase) {
  WriteBytes(dir / "inuse.tkw", "left behind\r\n");
  Node node(Marker(), "Ann Lee");
  EXPECT_FALSE(CheckInUse(node.kit));
  EXPECT_EQ(ReadBytes(dir / "inuse.tkw"), MarkerText("Ann Lee"));
  EXPECT_FALSE(PathExists(Marker()));  // no second marker beside it
}

TEST_F(InUse, EmptyNameMeansFreeAndLongNamesAreKeptWhole) {
  Node unnamed("", "Ann Lee");
  EXPECT_FALSE(CheckInUse(unnamed.kit));
  unnamed.kit.DoorRemoveInUse();

  // A long board directory: the marker lands in it, under its own name,
  // and a second node there finds it.
  const std::string board = dir.path() + "/" + std::string(60, 'A');
  ASSERT_TRUE(std::filesystem::create_directory(board));
  const std::string long_name = board + "/INUSE.TKW";
  Node node(long_name, "Ann Lee");
  EXPECT_FALSE(CheckInUse(node.kit));
  EXPECT_TRUE(PathExists(long_name));
  EXPECT_FALSE(PathExists(long_name.substr(0, 45)));
  Node second(long_name, "Bob Ray");
  EXPECT_TRUE(CheckInUse(second.kit));
}

// The check only says what it found; ending the run is the flow's to do.
TEST_F(InUse, MarkerThatCannotBeCreatedComesBackAsAFailure) {
  Node node(dir / "nodir/INUSE.TKW", "Ann Lee");
  int hooks = 0;
  node.kit.DoorExitHook = [&](const EndReason&) { ++hooks; };
  bool busy = true;
  const Status st = node.kit.DoorCheckInUse(&busy);
  EXPECT_EQ(st.code(), dos_error::kPathNotFound);
  EXPECT_FALSE(busy);
  EXPECT_FALSE(node.kit.DoorEnding());
  EXPECT_EQ(hooks, 0);
}

TEST_F(InUse, MarkerThatCannotBeCreatedEndsWithItsErrorNumber) {
  Node node(dir / "nodir/INUSE.TKW", "Ann Lee");
  int hooks = 0;
  node.kit.DoorExitHook = [&](const EndReason&) { ++hooks; };
  EXPECT_EQ(DoorRun(node.kit, [&] { CheckInUse(node.kit); }), dos_error::kPathNotFound);
  EXPECT_EQ(hooks, 1);
  EXPECT_NE(node.platform.stderr_text.find("Runtime error 3"), std::string::npos);
}

// A node that runs as another user of the board's group finds a marker of
// the first node's user: it can still tell a held marker from a stale one,
// and replace a stale one.
TEST_F(InUse, MarkerOfAnotherUserIsJudgedByItsLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a node as another user";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  for (bool held : {true, false}) {
    std::optional<Node> owner;
    owner.emplace(Marker(), "John Smith");
    ASSERT_FALSE(CheckInUse(owner->kit));
    struct stat st {};
    ASSERT_EQ(::stat(Marker().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u) << "no rights for others";
    ASSERT_EQ(::chown(Marker().c_str(), static_cast<uid_t>(-1), 65534), 0);  // the board's group
    if (!held) owner.reset();  // the owner dies: the lock goes, the file stays
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(80);
      int result = 81;
      try {
        Node node(Marker(), "Other User");
        result = CheckInUse(node.kit) ? 20 : 10;
        if (result == 10 && ReadBytes(Marker()) != MarkerText("Other User")) result = 82;
        node.kit.DoorRemoveInUse();
      } catch (const DoorProgramEnd& end) {
        result = 100 + end.code;
      }
      ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), held ? 20 : 10) << (held ? "held" : "stale");
    if (owner) owner->kit.DoorRemoveInUse();
    ::unlink(Marker().c_str());
  }
}

// A marker's name that holds a link, or a second name of another file, is
// no marker of a running door: the name goes and ours takes its place,
// while the file behind it is never opened for writing.
TEST_F(InUse, LinkAtTheMarkersNameIsReplacedAndItsTargetLeftAlone) {
  struct Case {
    const char* what;
    int (*make)(const char* target, const char* name);
  };
  const Case cases[] = {
      {"symbolic link", [](const char* t, const char* n) { return ::symlink(t, n); }},
      {"hard link", [](const char* t, const char* n) { return ::link(t, n); }},
  };
  for (const Case& c : cases) {
    const std::string target = dir / "precious.dat";
    WriteBytes(target, "the sysop's own file\r\n");
    ASSERT_EQ(c.make(target.c_str(), Marker().c_str()), 0) << c.what;
    {
      Node node(Marker(), "Ann Lee");
      EXPECT_FALSE(CheckInUse(node.kit)) << c.what;
      EXPECT_EQ(ReadBytes(Marker()), MarkerText("Ann Lee")) << c.what;
      EXPECT_EQ(ReadBytes(target), "the sysop's own file\r\n") << c.what;
      struct stat st;
      ASSERT_EQ(::lstat(Marker().c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << c.what;
      node.kit.DoorRemoveInUse();
    }
    EXPECT_FALSE(PathExists(Marker())) << c.what;
    EXPECT_EQ(ReadBytes(target), "the sysop's own file\r\n") << c.what;
    // Nothing is left beside the marker.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    std::filesystem::remove(target);
  }
}

// Two doors started at the same instant, many times over: exactly one gets
// in every time, and it holds the marker while the other looks.
TEST_F(InUse, TwoDoorsStartingTogetherLetExactlyOneIn) {
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    int go[2], report[2], release[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        ::close(report[0]);
        ::close(release[1]);
        char b;
        if (::read(go[0], &b, 1) != 1) ::_exit(90);
        char result = 'x';
        try {
          Node node(Marker(), "Node Caller");
          result = CheckInUse(node.kit) ? 'b' : 'i';
          // The refused door shows the other's marker with its text, never
          // a marker caught before its text was in it.
          node.kit.DoorFlush();
          if (result == 'b' && node.platform.line.sent.find("is currently being played by Node Caller") ==
                                   std::string::npos) {
            result = 'e';
          }
          if (::write(report[1], &result, 1) != 1) ::_exit(91);
          if (::read(release[0], &b, 1) != 1) ::_exit(92);  // hold until both have looked
          node.kit.DoorRemoveInUse();
        } catch (const DoorProgramEnd&) {
          if (::write(report[1], &result, 1) != 1) ::_exit(93);
        }
        ::_exit(0);
      }
    }
    ::close(go[0]);
    ::close(report[1]);
    ::close(release[0]);
    // Both wait on the same pipe: two bytes let them go at once.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    char results[2] = {0, 0};
    for (char& r : results) ASSERT_EQ(::read(report[0], &r, 1), 1);
    ASSERT_EQ(::write(release[1], "rr", 2), 2);
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    ::close(go[1]);
    ::close(report[0]);
    ::close(release[1]);
    const int in = (results[0] == 'i') + (results[1] == 'i');
    const int busy = (results[0] == 'b') + (results[1] == 'b');
    ASSERT_EQ(in, 1) << "round " << round << ": " << results[0] << results[1];
    ASSERT_EQ(busy, 1) << "round " << round << ": " << results[0] << results[1];
    ASSERT_FALSE(PathExists(Marker())) << "round " << round;
  }
}

}  // namespace
}  // namespace tkw::doorkit
