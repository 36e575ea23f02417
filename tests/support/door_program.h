// build/tkwdoor run whole on a pseudo-terminal: the door started in a
// directory; a board for a caller on COM1 in a scratch directory, with the
// options that start the door on it; and the caller's side of a session:
// keys sent one at a time, each once the door has taken the one before, and
// the way from the first question to the editor.
// The test links tkw_ptytest and tkw_common.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/dorinfo.h"
#include "tests/support/program.h"
#include "tests/support/config_file.h"

extern char** environ;

namespace tkw::ptytest {

// build/tkwmaint CONFIG started in dir, its output thrown away; its process
// id, or -1 when it could not be started.
inline pid_t SpawnMaint(const std::string& dir, const std::string& config) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::string prog = Maint();
  std::string cfg = config;
  char* argv[] = {prog.data(), cfg.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The same, run to its end; its exit code.
inline int RunMaint(const std::string& dir, const std::string& config) {
  const pid_t pid = SpawnMaint(dir, config);
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Waits for the first event of `mask` on the file `name` in the watched
// directory; false when none comes within the time-out.
inline bool WaitForFileEvent(int watch, const std::string& name, std::uint32_t mask) {
  const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  alignas(inotify_event) char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = ::read(watch, buf, sizeof buf);
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      if ((ev->mask & mask) != 0 && ev->len > 0 && name == ev->name) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  return false;
}

// The door started with options.
inline std::unique_ptr<PtySession> StartDoor(const PtyOptions& options) { return StartProgram(options); }

// tkwdoor params in dir, the caller on a line of the test's or on inherited
// descriptors.
inline std::unique_ptr<PtySession> StartDoor(const ScratchDir& dir, const std::vector<std::string>& params,
                                             CallerLine* caller = nullptr, std::vector<FdMapping> fds = {}) {
  PtyOptions options;
  options.argv = {Door()};
  options.argv.insert(options.argv.end(), params.begin(), params.end());
  options.cwd = dir.path();
  options.caller = caller;
  options.fds = std::move(fds);
  return StartDoor(options);
}

// The door ended from outside, as a BBS or the system ends a program
// (SIGTERM): it leaves through its exit routine, with code 1.
inline void EndBySigterm(PtySession& door) {
  door.Kill(SIGTERM);
  const ExitResult result = door.WaitForExit();
  EXPECT_EQ(result.code, 1) << result << door.Dump();
}

// The options run on a clock a hundred times fast (libfaketime): a 30
// seconds' lock wait passes in a fraction of one, five idle minutes in
// three seconds, and no test waits a fixed time.
inline PtyOptions OnAFastClock(PtyOptions o) {
  AddFakeClock(&o.env, kHundredfoldClock);
  return o;
}

// The default configuration with the sysop's name and both display files
// beside it, the header template given, and the drop file of a caller on
// COM1: the door talks to standard input and output.
class CallerBoard {
 public:
  explicit CallerBoard(std::string_view header_template, bool generate_on_exit = true) {
    SetConfigDefaults(&cfg);
    cfg.SysopName = "Sam Sysop";
    cfg.DropFilePath = dir.File("DORINFO1.DEF");
    cfg.AnsiInputFile = dir.File("EXHEADER.ANS");
    cfg.AnsiOutputFile = dir.File("WELCOME1.ANS");
    cfg.AsciiOutputFile = dir.File("WELCOME1.ASC");
    cfg.GenerateOnExit = generate_on_exit;
    EXPECT_TRUE(WriteConfigFile(ConfigPath(), cfg).ok());
    dir.Write("EXHEADER.ANS", header_template);
    dir.Write("DORINFO1.DEF", testing::DorinfoText({.baud = "19200 BAUD,N,8,1", .node_line = false}));
  }
  std::string ConfigPath() const { return dir.File("CONFIG.TKW"); }
  std::string DataPath() const { return dir.File("BULLETIN.TKW"); }
  std::string HomeDirectory() const { return dir.path() + "/"; }

  // build/tkwdoor CONFIG.TKW, then params, in the board's directory.
  PtyOptions DoorOptions(const std::vector<std::string>& params = {}) const {
    PtyOptions o;
    o.argv = {Door(), ConfigPath()};
    o.argv.insert(o.argv.end(), params.begin(), params.end());
    o.cwd = dir.path();
    return o;
  }

  ScratchDir dir;
  ConfigRecord cfg;
};

// Sends one key and waits until the door has read it: for a printable
// character its echo, for any other key the cursor move it makes (an
// escape sequence, or CR LF to the next row's start).
inline void Key(ScreenWatcher& w, std::string_view key) {
  const size_t from = w.OutputSize();
  ASSERT_TRUE(w.Send(key));
  const bool echoed = key.size() == 1 && key[0] >= 32 && key[0] < 127;
  if (echoed) {
    ASSERT_TRUE(w.WaitForOutput(key, kDefaultTimeout, from)) << w.Dump();
  } else {
    ASSERT_TRUE(w.WaitForOutputPast(from)) << w.Dump();
  }
}

inline void TypeSlowly(ScreenWatcher& w, std::string_view text) {
  for (char c : text) ASSERT_NO_FATAL_FAILURE(Key(w, std::string_view(&c, 1)));
}

// From the door's start to the editor's status line, for a new bulletin.
inline void EnterNewBulletinHeader(ScreenWatcher& w, std::string_view subject, bool asks_expiry = true) {
  ASSERT_TRUE(w.WaitForText("Create a new bulletin [N] or edit a previous one [P]?")) << w.Dump();
  ASSERT_TRUE(w.Send("N"));
  ASSERT_TRUE(w.WaitForText("Press a key to continue")) << w.Dump();
  ASSERT_TRUE(w.Send(" "));
  ASSERT_TRUE(w.WaitForText("To who(m) the bulletin is addressed [Default=Everyone]")) << w.Dump();
  ASSERT_TRUE(w.Send("\r"));
  ASSERT_TRUE(w.WaitForText("What is the subject of your bulletin?")) << w.Dump();
  ASSERT_TRUE(w.Send(std::string(subject) + "\r"));
  if (asks_expiry) {
    ASSERT_TRUE(w.WaitForText("Enter expiration date (Range:")) << w.Dump();
    ASSERT_TRUE(w.Send("\r"));
  }
}

// The same, into the editor.
inline void NewBulletinHeader(ScreenWatcher& w, std::string_view subject, bool asks_expiry = true) {
  ASSERT_NO_FATAL_FAILURE(EnterNewBulletinHeader(w, subject, asks_expiry));
  ASSERT_TRUE(w.WaitForText("Enter Text")) << w.Dump();
}

// From the banner after a stored bulletin's number to the editor's status
// line: the addressee `to` typed (nothing keeps the default), the offered
// subject kept; when `offered_subject` is given, it is the one the door must
// offer.
inline void EditBulletinHeader(ScreenWatcher& w, std::string_view to = "", std::string_view offered_subject = "") {
  ASSERT_TRUE(w.WaitForText("Press a key to continue")) << w.Dump();
  ASSERT_TRUE(w.Send(" "));
  ASSERT_TRUE(w.WaitForText("[Default=Everyone]")) << w.Dump();
  ASSERT_TRUE(w.Send(std::string(to) + "\r"));
  const std::string subject = offered_subject.empty() ? "" : std::string(offered_subject) + "]";
  ASSERT_TRUE(w.WaitForText("Subject? [Default=" + subject)) << w.Dump();
  ASSERT_TRUE(w.Send("\r"));
  ASSERT_TRUE(w.WaitForText("Enter Text")) << w.Dump();
}

}  // namespace tkw::ptytest
