// build/tkwdoor as real Linux BBS packages start it: from a directory that is
// not the board's, one configuration for every node with the node's drop
// file on the command line, the drop files byte for byte as such a package
// writes them, and the caller on standard input and output or on a TCP port
// the BBS listens on for the door.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/dates.h"
#include "maint/sample.h"
#include "tests/harness/pty_session.h"
#include "tests/support/raw_data_file.h"
#include "tests/support/door_program.h"
#include "tests/support/sample_board.h"

namespace tkw::ptytest {
namespace {

constexpr const char kQuestion[] = "Create a new bulletin [N] or edit a previous one [P]?";

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// DOOR.SYS as the package wrote it for node 1: 52 lines.
std::string PackageDoorSys() {
  std::vector<std::string> l = {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "Ada Lovelace", "London",
                                "000-000-0000", "000-000-0000", "NOPE", "100", "1", "12/25/26", "15360", "256",
                                "GR", "25", "N", "1,2,3,4,5,6,7", "1", "01/01/99"};
  while (l.size() < 49) l.push_back("0");
  l.insert(l.end(), {"None", "0", "0"});
  return CrLf(l);
}

std::string PackageDorinfo() {
  return CrLf({"Door Test BBS", "N/A", "N/A", "COM1", "57600", "0", "ada", "ada", "London", "2", "100", "546", "-1"});
}

std::string PackageDoor32Sys() {
  return CrLf({"2", "-1", "115200", "Door Test BBS", "1", "Ada Lovelace", "ada", "100", "546", "1", "1"});
}

// The sample board with the display files rebuilt at every save; every name
// in its configuration is relative, as a sysop writes them.
struct Board {
  Board() {
    EXPECT_TRUE(maint::WriteSampleBoard(home.path(), 2, TodayDayNumber()).ok());
    ConfigRecord cfg;
    EXPECT_TRUE(ReadConfigFile(RealFileSystem(), home.File("CONFIG.TKW"), &cfg).ok());
    cfg.SysopName = "Sam Sysop";
    cfg.GenerateOnExit = true;
    cfg.BulletinsPerUser = 10;  // the sample's Ada Lovelace owns one already
    EXPECT_EQ(cfg.DropFilePath, "DORINFO1.DEF");
    EXPECT_EQ(cfg.AnsiInputFile, "EXHEADER.ANS");
    EXPECT_TRUE(WriteConfigFile(home.File("CONFIG.TKW"), cfg).ok());
    std::filesystem::create_directories(home.File("drop/node1"));
    std::filesystem::create_directories(home.File("drop/node2"));
  }
  // tkwdoor /board/CONFIG.TKW --drop-file DROP [more], started elsewhere.
  PtyOptions Options(const std::string& drop, const std::vector<std::string>& more = {}) const {
    PtyOptions o;
    o.argv = {Door(), home.File("CONFIG.TKW"), "--drop-file", drop};
    o.argv.insert(o.argv.end(), more.begin(), more.end());
    o.cwd = elsewhere.path();
    return o;
  }
  ScratchDir home;
  ScratchDir elsewhere;  // the door's current directory: nothing of the board
};

// From the question through a two-line bulletin to the save.
void WriteAndSave(ScreenWatcher& w, std::string_view subject) {
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(w, subject));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(w, "Tea at five"));
  ASSERT_TRUE(w.Send("\x1a"));
}

// The package's three drop files, each through the one configuration; the
// header template is shown (not "File Not Found"), the bulletin stored, the
// display files rebuilt beside the configuration, nothing made where the
// door was started.
TEST(BbsHostsProgram, PackagesDropFilesThroughOneConfigurationFromAnotherDirectory) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  ASSERT_TRUE(b.home.Write("drop/node1/door32.sys", PackageDoor32Sys()));
  ASSERT_TRUE(b.home.Write("drop/node2/DORINFO2.DEF", PackageDorinfo()));
  struct Case {
    std::string drop;  // as the package passes it
    std::string subject;
    std::string sender;
  };
  const Case cases[] = {
      {b.home.File("drop/node1/DOOR.SYS"), "Node one door.sys", "Ada Lovelace"},
      {b.home.File("drop/node1/DOOR32.SYS"), "Node one door32", "Ada Lovelace"},
      {b.home.File("drop/node2/DORINFO2.DEF"), "Node two dorinfo", "Ada Ada"},
  };
  int stored = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    auto caller = CallerLine::Pipes(Emulation::kCp437);
    PtyOptions o = b.Options(c.drop);
    o.caller = caller.get();
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_NO_FATAL_FAILURE(WriteAndSave(*caller, c.subject));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 200) << result << door->Dump() << caller->Dump();
    // The header template was found in the board's directory.
    EXPECT_EQ(caller->Output().find("File Not Found"), std::string::npos) << caller->Dump();
    ++stored;
    EXPECT_EQ(b.home.Read("BULLETIN.TKW").size(), (stored + 1) * 1897u);
    const std::string ansi = b.home.Read("WELCOME1.ANS");
    const std::string plain = b.home.Read("WELCOME1.ASC");
    EXPECT_NE(ansi.find(c.subject), std::string::npos);
    EXPECT_NE(plain.find(c.subject), std::string::npos);
    EXPECT_NE(plain.find(c.sender), std::string::npos);
    EXPECT_EQ(b.home.Read("INUSE.TKW"), "");
  }
  // The configuration still names the first node's DORINFO1.DEF, and the
  // door's own directory holds nothing of the board.
  ConfigRecord cfg;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), b.home.File("CONFIG.TKW"), &cfg).ok());
  EXPECT_EQ(cfg.DropFilePath, "DORINFO1.DEF");
  EXPECT_TRUE(std::filesystem::is_empty(b.elsewhere.path()));
}

// The drop files Synchronet and WWIV wrote, byte for byte.
std::string PackageFile(const std::string& name) {
  return testing::ReadBytes(std::string(TKW_SOURCE_DIR) + "/tests/door/drop_files/" + name);
}

// Neither the sysop's status bar nor a sysop key on the caller's screen.
void ExpectNoStatusBar(const ScreenWatcher& w) {
  const std::string bottom = w.ScreenRow(24) + w.ScreenRow(25);
  for (const char* text : {"Security", "Time left", "Local", "Remote", "Tackwright v"}) {
    EXPECT_EQ(bottom.find(text), std::string::npos) << text << "\n" << w.Dump();
  }
}

// The drop files of the packages' standard-I/O doors (DOOR32.SYS with comm
// type 0 among them, and a DORINFO read the FIX way): the door's terminal
// is the caller's line, handled as
// every caller's. No status bar; ESC i (the sysop's include) and ESC h (the
// sysop's hang-up) are the letters i and h from there; the bulletin is the
// drop file's caller's.
TEST(BbsHostsProgram, PackagesStdioDropFilesGiveACallerWithoutSysopPowers) {
  Board b;
  struct Case {
    const char* fixture;
    std::string drop;
    const char* owner;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"synchronet-node1-DOOR32.SYS-stdio", "drop/node1/DOOR32.SYS", "Grace Hopper", {}},
      {"synchronet-node1-DOOR.SYS", "drop/node1/DOOR.SYS", "Grace", {}},
      {"synchronet-node2-DORINFO2.DEF", "drop/node2/DORINFO2.DEF", "Grace", {}},
      {"wwiv-node2-DOOR.SYS", "drop/node2/DOOR.SYS", "Grace Hopper", {}},
      {"synchronet-node1-DORINFO1.DEF", "drop/node1/DORINFO1.DEF", "Charles Babbage", {"FIX"}},
  };
  int stored = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ASSERT_TRUE(b.home.Write(c.drop, PackageFile(c.fixture)));
    auto door = StartDoor(b.Options(b.home.File(c.drop), c.more));
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    ExpectNoStatusBar(*door);
    ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*door, c.fixture));
    ASSERT_TRUE(door->Send("\x1bi"));
    ASSERT_TRUE(door->Send("\x1bh"));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "ok"));
    EXPECT_FALSE(door->WaitForText("File to include", std::chrono::milliseconds(0))) << door->Dump();
    ExpectNoStatusBar(*door);
    ASSERT_TRUE(door->Send("\x1a"));
    const ExitResult result = door->WaitForExit();
    ASSERT_EQ(result.code, 200) << result << door->Dump();
    const std::string data = b.home.Read("BULLETIN.TKW");
    ++stored;
    ASSERT_EQ(data.size(), (stored + 1) * 1897u);
    int count = -1;
    const std::vector<BulletinRecord> records = testing::ReadDataFile(data, &count);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(stored));
    const BulletinRecord& r = records.back();
    EXPECT_EQ(r.UserName, c.owner);
    EXPECT_NE(r.Subject.find(c.fixture), std::string::npos) << r.Subject;
    const std::string_view text(r.TextGrid.Cells.data(), r.TextGrid.Cells.size());
    EXPECT_NE(text.find("ihok "), std::string_view::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(b.elsewhere.path()));
}

// Synchronet's DOOR32.SYS for a socket door: the caller on the inherited
// socket gets no status bar and no sysop key; the terminal the door was
// started on is the sysop's, with the caller's name and minutes in the bar
// and the sysop's keys.
TEST(BbsHostsProgram, PackagesSocketDropFileKeepsTheSysopsPowersOnTheConsole) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR32.SYS", PackageFile("synchronet-node1-DOOR32.SYS-socket")));
  auto caller = CallerLine::SocketPair(Emulation::kCp437);
  constexpr int kHandle = 14;  // as the file names it
  PtyOptions o = b.Options(b.home.File("drop/node1/DOOR32.SYS"));
  o.fds = {{caller->child_in(), kHandle}};
  auto door = StartDoor(o);
  ASSERT_TRUE(door);
  caller->CloseChildEnds();
  ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
  ASSERT_TRUE(door->WaitFor([](const VirtualScreen& s) {
    const std::string bar = s.Row(24) + s.Row(25);
    return bar.find("Grace Hopper") != std::string::npos && bar.find("Time left: 238 min") != std::string::npos;
  })) << door->Dump();
  ExpectNoStatusBar(*caller);
  // ESC h from the caller is the letter h: it answers the question.
  ASSERT_TRUE(caller->Send("\x1bh"));
  ASSERT_TRUE(caller->WaitForText("Press a key to continue")) << caller->Dump();
  // The sysop's Alt-H from the console ends the call.
  ASSERT_TRUE(door->Send(key::Alt('h')));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 0) << result << door->Dump();
  EXPECT_EQ(b.home.Read("INUSE.TKW"), "");
}

// The editor's redraws (Ctrl-L, and a window grown back to 80 x 25) show
// the header template from the board's directory, as the start did, though
// the door runs elsewhere.
TEST(BbsHostsProgram, RedrawsFromAnotherDirectoryShowTheTemplate) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  // The sample template's title, in either character set.
  constexpr std::string_view frame = "Tackwright Bulletins";
  ASSERT_NE(b.home.Read("EXHEADER.ANS").find(frame), std::string::npos);
  auto door = StartDoor(b.Options(b.home.File("drop/node1/DOOR.SYS")));
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*door, "Redrawn"));
  ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "Kept"));
  for (const char* how : {"Ctrl-L", "window restored"}) {
    SCOPED_TRACE(how);
    const size_t from = door->OutputSize();
    if (std::string_view(how) == "Ctrl-L") {
      ASSERT_TRUE(door->Send("\x0c"));
    } else {
      door->Resize(80, 20);
      // Something typed while small: the door has seen the smaller window.
      ASSERT_NO_FATAL_FAILURE(TypeSlowly(*door, "!"));
      door->Resize(80, 25);
    }
    ASSERT_TRUE(door->WaitForOutput(frame, kDefaultTimeout, from)) << door->Dump();
    ASSERT_TRUE(door->WaitForText("Kept")) << door->Dump();
    EXPECT_EQ(door->Output().find("File Not Found", from), std::string::npos) << door->Dump();
  }
  ASSERT_TRUE(door->Send("\x1a"));
  EXPECT_EQ(door->WaitForExit().code, 200) << door->Dump();
}

// SyncTERM's status line leaves 80 x 24: everything the door draws with the
// sample template (down to the prompt on row 23) fits, so no warning. A
// window too small for it is told what the door needs.
TEST(BbsHostsProgram, WindowWarningOnlyWhenTheDrawingDoesNotFit) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  for (const int rows : {24, 22}) {
    SCOPED_TRACE(rows);
    PtyOptions o = b.Options(b.home.File("drop/node1/DOOR.SYS"));
    o.rows = rows;
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
    if (rows == 24) {
      EXPECT_EQ(door->ScreenText().find("Your window"), std::string::npos) << door->Dump();
    } else {
      EXPECT_TRUE(door->WaitForRowText(3, "Your window is 80 x 22; this door needs 80 x 23.")) << door->Dump();
    }
    EndBySigterm(*door);
  }
}

// BBS command lines carry options of their own (a node number): the door
// runs past them, and the line that says so is not the caller's to see on
// a terminal that is the caller's.
TEST(BbsHostsProgram, OptionsOfTheBbsArePassedOver) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  auto door = StartDoor(b.Options(b.home.File("drop/node1/DOOR.SYS"), {"/C", "-N1"}));
  ASSERT_TRUE(door);
  ASSERT_TRUE(door->WaitForRowText(1, kQuestion)) << door->Dump();
  ASSERT_TRUE(door->Send("p"));  // Ada's one bulletin, then a number not listed
  ASSERT_TRUE(door->WaitForText("Enter bulletin number to edit =>")) << door->Dump();
  ASSERT_TRUE(door->Send("9\r"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 18) << result << door->Dump();
  EXPECT_EQ(door->Output().find("passed over"), std::string::npos) << door->Dump();
}

// A missing drop file is named as it was given, in any kind.
TEST(BbsHostsProgram, MissingDropFileIsNamedOnStandardError) {
  Board b;
  for (const std::string name : {"drop/node1/DOOR32.SYS", "drop/node2/DORINFO2.DEF"}) {
    auto caller = CallerLine::Pipes(Emulation::kCp437);
    PtyOptions o = b.Options(b.home.File(name));
    o.caller = caller.get();
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 5) << result << door->Dump();
    EXPECT_TRUE(door->WaitForText(b.home.File(name) + " file not found.")) << door->Dump();
  }
}

// A port on 127.0.0.1 that the test listens on, as the BBS does for a door.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  int port() const { return port_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // The door's connection as the caller's side of the line.
  std::unique_ptr<CallerLine> Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kDefaultTimeout.count())) != 1) return nullptr;
    const int conn = ::accept(fd_, nullptr, nullptr);
    return conn < 0 ? nullptr : CallerLine::Connected(conn, Emulation::kCp437);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The socket route: the drop file names the caller, the connection carries
// the line; the door's terminal stays the sysop's console.
TEST(BbsHostsProgram, ConnectOptionCarriesAWholeBulletin) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  Listener bbs;
  auto door = StartDoor(b.Options(b.home.File("drop/node1/DOOR.SYS"), {"--connect", std::to_string(bbs.port())}));
  ASSERT_TRUE(door);
  auto caller = bbs.Accept();
  ASSERT_TRUE(caller) << door->Dump();
  ASSERT_NO_FATAL_FAILURE(WriteAndSave(*caller, "Over the socket"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 200) << result << door->Dump() << caller->Dump();
  EXPECT_NE(b.home.Read("WELCOME1.ASC").find("Over the socket"), std::string::npos);
  // The sysop's console mirrored the call.
  EXPECT_NE(door->Output().find("Over the socket"), std::string::npos);
}

TEST(BbsHostsProgram, ConnectionRefusedOrClosedIsALostCaller) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node2/DORINFO2.DEF", PackageDorinfo()));
  const std::string drop = b.home.File("drop/node2/DORINFO2.DEF");
  {
    Listener gone;
    const int port = gone.port();
    gone.Close();  // nobody listens there any more
    auto door = StartDoor(b.Options(drop, {"--connect=" + std::to_string(port)}));
    ASSERT_TRUE(door);
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 1) << result << door->Dump();
    EXPECT_TRUE(door->WaitForText("No connection to 127.0.0.1 port " + std::to_string(port) + ": Connection refused"))
        << door->Dump();
  }
  {
    Listener bbs;
    auto door = StartDoor(b.Options(drop, {"--connect", std::to_string(bbs.port())}));
    ASSERT_TRUE(door);
    auto caller = bbs.Accept();
    ASSERT_TRUE(caller) << door->Dump();
    ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
    caller->HangUp();
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 1) << result << door->Dump();
    EXPECT_TRUE(door->WaitForText("Connection to 127.0.0.1 port " + std::to_string(bbs.port()) + " closed"))
        << door->Dump();
    EXPECT_EQ(b.home.Read("INUSE.TKW"), "");
  }
}

// A BBS that runs the door on a pseudo-terminal gives it that terminal for
// standard input, output and error alike: the exit line is not the
// caller's to see.
TEST(BbsHostsProgram, ExitLineStaysOffTheCallersTerminal) {
  Board b;
  ASSERT_TRUE(b.home.Write("drop/node2/DORINFO2.DEF", PackageDorinfo()));
  auto door = StartDoor(b.Options(b.home.File("drop/node2/DORINFO2.DEF")));
  ASSERT_TRUE(door);
  ASSERT_NO_FATAL_FAILURE(NewBulletinHeader(*door, "Quiet"));
  // Nothing typed: the abort key ends the run normally, which has a line.
  ASSERT_TRUE(door->Send("\x01"));
  const ExitResult result = door->WaitForExit();
  EXPECT_EQ(result.code, 0) << result << door->Dump();
  EXPECT_EQ(door->Output().find("Normal termination"), std::string::npos) << door->Dump();
}

// The sample's Ada Lovelace owns one of its two bulletins; at a per-user
// limit of one she may still edit it, and only a new one is refused.
TEST(BbsHostsProgram, CallerAtThePerUserLimitEditsButGetsNoNewOne) {
  Board b;
  ConfigRecord cfg;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), b.home.File("CONFIG.TKW"), &cfg).ok());
  cfg.BulletinsPerUser = 1;
  ASSERT_TRUE(WriteConfigFile(b.home.File("CONFIG.TKW"), cfg).ok());
  ASSERT_TRUE(b.home.Write("drop/node1/DOOR.SYS", PackageDoorSys()));
  const std::string before = b.home.Read("BULLETIN.TKW");
  {
    auto caller = CallerLine::Pipes(Emulation::kCp437);
    PtyOptions o = b.Options(b.home.File("drop/node1/DOOR.SYS"));
    o.caller = caller.get();
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
    ASSERT_TRUE(caller->Send("P"));
    ASSERT_TRUE(caller->WaitForText("Enter bulletin number to edit =>")) << caller->Dump();
    // Her bulletin is the older one: number 2.
    ASSERT_TRUE(caller->Send("2\r"));
    // Every header question keeps its default.
    ASSERT_NO_FATAL_FAILURE(EditBulletinHeader(*caller));
    ASSERT_NO_FATAL_FAILURE(TypeSlowly(*caller, "Edited"));
    ASSERT_TRUE(caller->Send("\x1a"));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 200) << result << door->Dump() << caller->Dump();
  }
  const std::string edited = b.home.Read("BULLETIN.TKW");
  EXPECT_EQ(edited.size(), before.size());  // no bulletin added
  EXPECT_NE(edited.find("Edited"), std::string::npos);
  {
    auto caller = CallerLine::Pipes(Emulation::kCp437);
    PtyOptions o = b.Options(b.home.File("drop/node1/DOOR.SYS"));
    o.caller = caller.get();
    auto door = StartDoor(o);
    ASSERT_TRUE(door);
    ASSERT_TRUE(caller->WaitForRowText(1, kQuestion)) << caller->Dump();
    ASSERT_TRUE(caller->Send("N"));
    ASSERT_TRUE(caller->WaitForText("maximum number of bulletins allowed")) << caller->Dump();
    ASSERT_TRUE(caller->WaitForText("Press ENTER to continue")) << caller->Dump();
    ASSERT_TRUE(caller->Send("\r"));
    const ExitResult result = door->WaitForExit();
    EXPECT_EQ(result.code, 16) << result << door->Dump() << caller->Dump();
  }
  EXPECT_EQ(b.home.Read("BULLETIN.TKW"), edited);
}

}  // namespace
}  // namespace tkw::ptytest
