// build/tkwdoor run whole on a pseudo-terminal: the door started in a
// directory; a board for a caller on COM1 in a scratch directory, with the
// options that start the door on it; and the caller's side of a session:
// keys sent one at a time, each once the door has taken the one before, and
// the way from the first question to the editor.
// The test links tkw_ptytest and tkw_common.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config.h"
#include "tests/harness/fake_clock.h"
#include "tests/harness/pty_session.h"
#include "tests/support/dorinfo.h"

namespace tkw::ptytest {

// build/tkwdoor of this build.
inline std::string Door() { return std::string(TKW_BINARY_DIR) + "/tkwdoor"; }

// The door started with options; a door that cannot be started fails the
// test.
inline std::unique_ptr<PtySession> StartDoor(const PtyOptions& options) {
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_TRUE(session) << error;
  return session;
}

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

}  // namespace tkw::ptytest
