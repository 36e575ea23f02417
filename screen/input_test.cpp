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
    term::KeyKind kind;
    uint8_t code;
  };
  const Case cases[] = {
      {"a", term::KeyKind::kChar, 'a'},
      {"\r", term::KeyKind::kChar, 13},
      {"\x1b[A", term::KeyKind::kExtended, scan::kUp},
      {"\x1b[21~", term::KeyKind::kExtended, scan::kF10},
      {"\x1b" "d", term::KeyKind::kExtended, scan::kAltD},
      {"\x1b", term::KeyKind::kChar, 27},  // alone: Esc once 50 ms pass
      {"\xe2\x96\x88", term::KeyKind::kChar, 0xDB},  // UTF-8 full block
  };
  for (const Case& c : cases) {
    Pipe p;
    TerminalKeys keys(p.read_fd(), true);
    p.Write(c.bytes);
    KeyEvent key;
    ASSERT_EQ(keys.Next(kGenerous, &key), KeyWait::kKey) << c.bytes;
    EXPECT_EQ(key.kind, c.kind) << c.bytes;
    EXPECT_EQ(key.code, c.code) << c.bytes;
  }
}

TEST(TerminalKeysTest, WaitingLooksWithoutTakingAndEndOfInputCloses) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), false);
  EXPECT_FALSE(keys.Waiting(0));
  KeyEvent key;
  EXPECT_EQ(keys.Next(0, &key), KeyWait::kTimeout);
  p.Write("xy");
  EXPECT_TRUE(keys.Waiting(kGenerous));
  EXPECT_TRUE(keys.Waiting(0));
  ASSERT_EQ(keys.Next(0, &key), KeyWait::kKey);
  EXPECT_EQ(key.code, 'x');
  ASSERT_EQ(keys.Next(kGenerous, &key), KeyWait::kKey);
  EXPECT_EQ(key.code, 'y');
  p.CloseWrite();
  EXPECT_EQ(keys.Next(kGenerous, &key), KeyWait::kClosed);
  EXPECT_TRUE(keys.closed());
  EXPECT_TRUE(keys.Waiting(0));
}

TEST(TerminalKeysTest, MouseReportsArriveAsMouseKeys) {
  Pipe p;
  TerminalKeys keys(p.read_fd(), true);
  p.Write("\x1b[<35;12;7M\x1b[<0;3;4M");
  KeyEvent key;
  ASSERT_EQ(keys.Next(kGenerous, &key), KeyWait::kKey);
  EXPECT_EQ(key.kind, term::KeyKind::kMouse);
  EXPECT_EQ(key.mouse_action, term::MouseAction::kMove);
  EXPECT_EQ(key.mouse_column, 12);
  EXPECT_EQ(key.mouse_row, 7);
  ASSERT_EQ(keys.Next(kGenerous, &key), KeyWait::kKey);
  EXPECT_EQ(key.mouse_action, term::MouseAction::kPress);
  EXPECT_EQ(key.mouse_button, 0);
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
  const KeyEvent key = ui.GetKey();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(key.code, 'k');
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
  EXPECT_EQ(ui.GetKey().code, 'z');
}

TEST(ScriptedKeysTest, IdleStepsAndEnd) {
  ScriptedKeys keys;
  keys.Char('a').Idle(2).Ext(scan::kF10);
  KeyEvent key;
  EXPECT_TRUE(keys.Waiting(0));
  ASSERT_EQ(keys.Next(-1, &key), KeyWait::kKey);
  EXPECT_EQ(key.code, 'a');
  EXPECT_FALSE(keys.Waiting(60));  // an idle step: no key waiting
  EXPECT_EQ(keys.Next(10, &key), KeyWait::kTimeout);
  EXPECT_EQ(keys.Next(10, &key), KeyWait::kTimeout);
  ASSERT_EQ(keys.Next(10, &key), KeyWait::kKey);
  EXPECT_EQ(key.kind, term::KeyKind::kExtended);
  EXPECT_EQ(keys.Next(10, &key), KeyWait::kClosed);
  EXPECT_EQ(keys.taken(), 2u);
}

}  // namespace
}  // namespace tkw::screen
