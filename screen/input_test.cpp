#include "screen/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "screen/scripted_keys.h"
#include "screen/ui.h"

namespace tkw::screen {
namespace {

namespace scan = term::scan;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    CloseWrite();
    ::close(fds_[0]);
  }
  int read_fd() const { return fds_[0]; }
  void Write(const std::string& bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void CloseWrite() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

constexpr int kGenerous = 20000;

TEST(TerminalKeysTest, DecodesKeysSequencesAndTheLoneEsc) {
  struct Case {
    std::string bytes;
    Key key;
  };
  const Case cases[] = {
      {"a", Key::Char('a')},
      {"\r", Key::Char(13)},
      {"\x1b[A", Key::Extended(scan::kUp)},
      {"\x1b[21~", Key::Extended(scan::kF10)},
      {"\x1b" "d", Key::Extended(scan::kAltD)},
      {"\x1b", Key::Char(27)},  // alone: Esc once 50 ms pass
      {"\xe2\x96\x88", Key::Char(0xDB)},  // UTF-8 full block
  };
  for (const Case& c : cases) {
    Pipe p;
    TerminalKeys keys(p.read_fd(), true);
    p.Write(c.bytes);
    KeyEvent event;
    ASSERT_EQ(keys.Next(kGenerous, &event), KeyWait::kKey) << c.bytes;
    EXPECT_EQ(event.key, c.key) << c.bytes;
  }
}

TEST(TerminalKeysTest, WaitingLooksWithoutTakingAndEndOfInputCloses) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), false);
  EXPECT_FALSE(keys.Waiting(0));
  KeyEvent event;
  EXPECT_EQ(keys.Next(0, &event), KeyWait::kTimeout);
  p.Write("xy");
  EXPECT_TRUE(keys.Waiting(kGenerous));
  EXPECT_TRUE(keys.Waiting(0));
  ASSERT_EQ(keys.Next(0, &event), KeyWait::kKey);
  EXPECT_EQ(event.key, Key::Char('x'));
  ASSERT_EQ(keys.Next(kGenerous, &event), KeyWait::kKey);
  EXPECT_EQ(event.key, Key::Char('y'));
  p.CloseWrite();
  EXPECT_EQ(keys.Next(kGenerous, &event), KeyWait::kClosed);
  EXPECT_TRUE(keys.closed());
  EXPECT_TRUE(keys.Waiting(0));
}

TEST(TerminalKeysTest, MouseReportsArriveAsReportsNotKeys) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), true);
  p.Write("\x1b[<35;12;7M\x1b[<0;3;4M");
  KeyEvent event;
  ASSERT_EQ(keys.Next(kGenerous, &event), KeyWait::kKey);
  EXPECT_EQ(event.what, EventKind::kMouseReport);
  EXPECT_EQ(event.mouse_action, term::MouseAction::kMove);
  EXPECT_EQ(event.column, 12);
  EXPECT_EQ(event.row, 7);
  ASSERT_EQ(keys.Next(kGenerous, &event), KeyWait::kKey);
  EXPECT_EQ(event.mouse_action, term::MouseAction::kPress);
  EXPECT_EQ(event.mouse_button, 0);
}

// The idle routine runs between waits that each last the interval: with
// nothing to read, five runs take at least four intervals, so the wait is
// not a busy loop.
TEST(UiIdleTest, IdleRoutineRunsAtTheIntervalWithoutSpinning) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), false);
  Ui ui(&keys, nullptr);
  int runs = 0;
  ui.SetIdleRoutine([&] {
    if (++runs == 5) p.Write("k");
  }, 30);
  const auto start = std::chrono::steady_clock::now();
  const KeyEvent event = ui.GetKey();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(event.key, Key::Char('k'));
  EXPECT_EQ(runs, 5);
  EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 30));
}

TEST(UiIdleTest, WaitKeyForEndsEarlyWhenAKeyIsWaiting) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), false);
  Ui ui(&keys, nullptr);
  EXPECT_FALSE(ui.WaitKeyFor(0));
  p.Write("z");
  EXPECT_TRUE(ui.WaitKeyFor(kGenerous));
  EXPECT_TRUE(ui.KeyPressed());
  EXPECT_EQ(ui.GetKey().key, Key::Char('z'));
}

TEST(ScriptedKeysTest, IdleStepsAndEnd) {
  ScriptedKeys keys;
  keys.Char('a').Idle(2).Ext(scan::kF10);
  KeyEvent event;
  EXPECT_TRUE(keys.Waiting(0));
  ASSERT_EQ(keys.Next(-1, &event), KeyWait::kKey);
  EXPECT_EQ(event.key, Key::Char('a'));
  EXPECT_FALSE(keys.Waiting(60));  // an idle step: no key waiting
  EXPECT_EQ(keys.Next(10, &event), KeyWait::kTimeout);
  EXPECT_EQ(keys.Next(10, &event), KeyWait::kTimeout);
  ASSERT_EQ(keys.Next(10, &event), KeyWait::kKey);
  EXPECT_EQ(event.key, Key::Extended(scan::kF10));
  EXPECT_EQ(keys.Next(10, &event), KeyWait::kClosed);
  EXPECT_EQ(keys.taken(), 2u);
}

}  // namespace
}  // namespace tkw::screen
