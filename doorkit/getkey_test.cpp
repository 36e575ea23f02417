// The key wait: hot keys, the kit's own exits, line input.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "term/keys.h"
#include "tests/support/kit_test.h"

namespace tkw::doorkit {
namespace {

namespace scan = tkw::term::scan;

constexpr const char kLocalUp[] = "\x1b[A";
constexpr const char kLocalAltD[] = "\x1b" "d";
constexpr const char kLocalAltH[] = "\x1b" "h";

class GetKey : public KitTest {
 protected:
  GetKey() {
    Remote();
    kit.DoorMinutesLeft = 60;
  }
  // Sets a slot (1-20) of a table.
  static void Slot(DoorHotKeyTable& table, int slot, term::Key key, std::function<void()> handler) {
    table[static_cast<size_t>(slot - 1)] = DoorHotKey{key, std::move(handler)};
  }
  std::vector<int> Keys(int n) {
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back(kit.DoorGetKey().Key.code());
    return keys;
  }
};

// One key as DoorGetKey handed it out with the sysop table on.
struct GotKey {
  int code;
  bool extended;
  bool operator==(const GotKey&) const = default;
};
void PrintTo(const GotKey& k, std::ostream* os) { *os << (k.extended ? "ext " : "") << k.code; }

GotKey Ext(uint8_t scan_code) { return {scan_code, true}; }
GotKey Chr(int code) { return {code, false}; }

// What a caller's terminal sends, in packets some milliseconds apart.
struct Packet {
  int64_t at_ms;
  std::string bytes;
};
struct CallerKeyCase {
  const char* what;
  std::vector<Packet> packets;
  std::vector<GotKey> keys;
  bool utf8 = false;
};

const std::vector<CallerKeyCase>& CallerKeyCases() {
  static const std::vector<CallerKeyCase> cases = {
      {"ANSI-BBS Up", {{0, "\x1b[A"}}, {Ext(scan::kUp)}},
      {"ANSI-BBS Down", {{0, "\x1b[B"}}, {Ext(scan::kDown)}},
      {"ANSI-BBS Right", {{0, "\x1b[C"}}, {Ext(scan::kRight)}},
      {"ANSI-BBS Left", {{0, "\x1b[D"}}, {Ext(scan::kLeft)}},
      {"ANSI-BBS Home", {{0, "\x1b[H"}}, {Ext(scan::kHome)}},
      {"ANSI-BBS End", {{0, "\x1b[K"}}, {Ext(scan::kEnd)}},
      {"ANSI-BBS PgUp", {{0, "\x1b[V"}}, {Ext(scan::kPgUp)}},
      {"ANSI-BBS PgDn", {{0, "\x1b[U"}}, {Ext(scan::kPgDn)}},
      {"ANSI-BBS Ins", {{0, "\x1b[@"}}, {Ext(scan::kIns)}},
      {"xterm End", {{0, "\x1b[F"}}, {Ext(scan::kEnd)}},
      {"xterm application Up", {{0, "\x1bOA"}}, {Ext(scan::kUp)}},
      {"xterm application Home", {{0, "\x1bOH"}}, {Ext(scan::kHome)}},
      {"xterm application End", {{0, "\x1bOF"}}, {Ext(scan::kEnd)}},
      {"VT220 Home", {{0, "\x1b[1~"}}, {Ext(scan::kHome)}},
      {"VT220 End", {{0, "\x1b[4~"}}, {Ext(scan::kEnd)}},
      {"PuTTY Ins", {{0, "\x1b[2~"}}, {Ext(scan::kIns)}},
      {"PuTTY Del", {{0, "\x1b[3~"}}, {Ext(scan::kDel)}},
      {"PuTTY PgUp", {{0, "\x1b[5~"}}, {Ext(scan::kPgUp)}},
      {"PuTTY PgDn", {{0, "\x1b[6~"}}, {Ext(scan::kPgDn)}},
      {"Linux console Home", {{0, "\x1b[1~"}}, {Ext(scan::kHome)}},
      {"keys with text around", {{0, "a\x1b[Db"}}, {Chr('a'), Ext(scan::kLeft), Chr('b')}},
      {"sequence split over three packets", {{0, "\x1b"}, {120, "["}, {240, "A"}}, {Ext(scan::kUp)}},
      {"sequence split over four packets, 250 ms apart",
       {{0, "\x1b"}, {250, "["}, {500, "4"}, {750, "~"}},
       {Ext(scan::kEnd)}},
      {"VT220 End 70 ms apart", {{0, "\x1b"}, {70, "["}, {140, "4"}, {210, "~"}}, {Ext(scan::kEnd)}},
      {"sequence split in two", {{0, "\x1b["}, {280, "B"}}, {Ext(scan::kDown)}},
      {"lone ESC is the Esc key", {{0, "\x1b"}}, {Chr(27)}},
      {"ESC ESC is one Esc key", {{0, "\x1b\x1b"}}, {Chr(27)}},
      {"ESC, then [2J after the wait, is Esc and text", {{0, "\x1b"}, {400, "[2J"}},
       {Chr(27), Chr('['), Chr('2'), Chr('J')}},
      // Alt is no caller's key: the ESC is dropped, the letter typed.
      {"ESC and a letter is the letter", {{0, "AB\x1b" "cD"}}, {Chr('A'), Chr('B'), Chr('c'), Chr('D')}},
      {"colour sequence then ESC and a letter", {{0, "body\x1b[31mred\x1b" "end"}},
       {Chr('b'), Chr('o'), Chr('d'), Chr('y'), Chr('r'), Chr('e'), Chr('d'), Chr('e'), Chr('n'), Chr('d')}},
      {"ESC O and a blank is the O and the blank", {{0, "\x1bO "}}, {Chr('O'), Chr(' ')}},
      {"PuTTY rxvt End", {{0, "\x1bOw"}}, {Ext(scan::kEnd)}},
      {"PuTTY SCO PgUp", {{0, "\x1b[I"}}, {Ext(scan::kPgUp)}},
      {"PuTTY SCO PgDn", {{0, "\x1b[G"}}, {Ext(scan::kPgDn)}},
      {"an erase sequence typed at once is dropped", {{0, "\x1b[2J"}}, {}},
      {"unknown sequence dropped whole", {{0, "\x1b[99~x"}}, {Chr('x')}},
      {"truncated sequence dropped at its time-out", {{0, "\x1b[1;"}}, {}},
      {"ESC O at its time-out is the O typed", {{0, "\x1bO"}}, {Chr('O')}},
      {"cut off by a plain byte", {{0, "\x1b[1\rq"}}, {Chr(13), Chr('q')}},
      {"mouse report dropped", {{0, "\x1b[<0;5;5M"}}, {}},
      {"DEL is Backspace", {{0, "\x7f\x08"}}, {Chr(8), Chr(8)}},
      // An ANSI-BBS terminal's Doorway mode: NUL and the PC scan code.
      {"Doorway Up", {{0, std::string("\0H", 2)}}, {Ext(scan::kUp)}},
      {"Doorway Down", {{0, std::string("\0P", 2)}}, {Ext(scan::kDown)}},
      {"Doorway Left", {{0, std::string("\0K", 2)}}, {Ext(scan::kLeft)}},
      {"Doorway Right", {{0, std::string("\0M", 2)}}, {Ext(scan::kRight)}},
      {"Doorway Home", {{0, std::string("\0G", 2)}}, {Ext(scan::kHome)}},
      {"Doorway End", {{0, std::string("\0O", 2)}}, {Ext(scan::kEnd)}},
      {"Doorway PgUp", {{0, std::string("\0I", 2)}}, {Ext(scan::kPgUp)}},
      {"Doorway PgDn", {{0, std::string("\0Q", 2)}}, {Ext(scan::kPgDn)}},
      {"Doorway Ins", {{0, std::string("\0R", 2)}}, {Ext(scan::kIns)}},
      {"Doorway Del", {{0, std::string("\0S", 2)}}, {Ext(scan::kDel)}},
      {"Doorway F1", {{0, std::string("\0;", 2)}}, {Ext(scan::kF1)}},
      {"Doorway keys among text", {{0, std::string("a\0Kb\0M", 6)}}, {Chr('a'), Ext(scan::kLeft), Chr('b'), Ext(scan::kRight)}},
      {"Doorway scan code in the next packet", {{0, std::string("\0", 1)}, {100, "H"}}, {Ext(scan::kUp)}},
      {"NUL alone is no key", {{0, std::string("\0", 1)}}, {}},
      {"NUL NUL and a scan code", {{0, std::string("\0\0H", 3)}}, {Ext(scan::kUp)}},
      {"CR NUL is Enter, not a Doorway key", {{0, std::string("\r\0x", 3)}}, {Chr(13), Chr('x')}},
      {"CP437 caller's bytes as they are", {{0, "\x82\xC3\xA9"}}, {Chr(0x82), Chr(0xC3), Chr(0xA9)}},
      {"UTF-8 caller's e acute is byte 130", {{0, "\xC3\xA9"}}, {Chr(130)}, true},
      {"UTF-8 character split over packets", {{0, "\xE2\x94"}, {100, "\x80"}}, {Chr(0xC4)}, true},
      {"UTF-8 characters CP437 lacks are each a ?", {{0, "5 \xE2\x82\xAC \xD0\x9F\xD1\x80 \xF0\x9F\x98\x80"}},
       {Chr('5'), Chr(' '), Chr('?'), Chr(' '), Chr('?'), Chr('?'), Chr(' '), Chr('?')}, true},
      {"e and a combining acute is one e acute", {{0, "e\xCC\x81x"}}, {Chr(130), Chr('x')}, true},
      {"combining acute in the next packet", {{0, "e\xCC"}, {50, "\x81"}}, {Chr(130)}, true},
      {"half a UTF-8 character dropped at the time-out", {{0, "\xC3"}}, {}, true},
  };
  return cases;
}

// Every form of the keys a caller's terminal sends arrives as the local
// keyboard's key; what is no key never reaches the door as typed bytes.
TEST_F(GetKey, CallerKeySequencesDecodeAsTheLocalKeyboardsDo) {
  kit.DoorSysopKeysOn = true;
  for (const CallerKeyCase& c : CallerKeyCases()) {
    SCOPED_TRACE(c.what);
    kit.DoorCallerUtf8 = c.utf8;
    const int64_t base = platform.clock.now_ms() + 10;
    for (const Packet& p : c.packets) platform.line.SendAt(base + p.at_ms, p.bytes);
    // A marker key well after every time-out shows where the case ends.
    platform.line.SendAt(base + 2000, "~");
    std::vector<GotKey> got;
    for (;;) {
      const DoorKey key = kit.DoorGetKey();
      if (key.Is('~')) break;
      got.push_back({key.Key.code(), key.Key.extended()});
      ASSERT_LT(got.size(), 20u);
    }
    EXPECT_EQ(got, c.keys);
  }
}

// With the sysop table off an extended key is its scan code with the flag
// set, from either side; the byte 0 is only ever a NUL typed: at the
// keyboard a key like any other, from the caller nothing unless a scan
// code follows.
TEST_F(GetKey, ExtendedKeyWithSysopKeysOffIsItsScanCodeAndNulIsAKey) {
  platform.line.SendAt(At(100), "\x1b[B");
  platform.line.SendAt(At(200), std::string("\0", 1));
  platform.console.TypeAt(At(1000), kLocalUp);
  platform.console.TypeAt(At(1100), std::string("\0", 1));
  for (const auto& [code, extended] : {std::pair{int{scan::kDown}, true}, std::pair{int{scan::kUp}, true},
                                       std::pair{0, false}}) {
    const DoorKey key = kit.DoorGetKey();
    EXPECT_EQ(key.Key.code(), code);
    EXPECT_EQ(key.Key.extended(), extended);
  }
}

// A caller's Backspace works from every telnet client: PuTTY and xterm
// send DEL for it, ANSI-BBS terminals (SyncTERM) 8, and their Delete key
// DEL. The terminal's name tells which, where the line says it; otherwise
// the caller's first erase byte.
TEST_F(GetKey, CallersDelIsBackspaceOrDeleteAsTheTerminalMeansIt) {
  const struct {
    const char* terminal;
    const char* name;  // as the line tells it
    std::string bytes;
    std::vector<GotKey> keys;
    bool callers_own_name = true;
  } cases[] = {
      {"PuTTY", "", "x\x7f\x08\x7f", {Chr('x'), Chr(8), Chr(8), Chr(8)}},
      {"SyncTERM", "", "x\x08\x7f", {Chr('x'), Chr(8), Ext(scan::kDel)}},
      {"SyncTERM by its telnet name, Delete first", "syncterm", "\x7f\x08", {Ext(scan::kDel), Chr(8)}},
      {"xterm by its name, Ctrl-H first", "xterm-256color", "\x08\x7f", {Chr(8), Chr(8)}},
      {"a BBS's stand-in name", "pc3", "\x08\x7f", {Chr(8), Ext(scan::kDel)}},
      // A BBS that passes the sysop's own environment on: its TERM is no
      // word from the caller.
      {"SyncTERM behind a BBS whose TERM is the sysop's xterm", "xterm", "x\x08\x7f",
       {Chr('x'), Chr(8), Ext(scan::kDel)}, false},
      {"PuTTY behind the same BBS", "xterm", "x\x7f\x08\x7f", {Chr('x'), Chr(8), Chr(8), Chr(8)}, false},
      {"SyncTERM named by a telnet server's TERM", "syncterm", "\x7f\x08", {Ext(scan::kDel), Chr(8)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    kit.DoorInit();
    Remote();
    platform.line.terminal_type = c.name;
    platform.line.terminal_type_is_callers = c.callers_own_name;
    platform.line.SendAt(platform.clock.now_ms() + 10, c.bytes);
    std::vector<GotKey> got;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const DoorKey key = kit.DoorGetKey();
      got.push_back({key.Key.code(), key.Key.extended()});
    }
    EXPECT_EQ(got, c.keys);
  }
}


TEST_F(GetKey, UnclaimedExtendedKeyIsItsScanCodeWithTheFlagSet) {
  kit.DoorSysopKeysOn = true;
  platform.console.Type(kLocalUp);
  platform.console.TypeAt(At(300), "x");
  {
    const DoorKey key = kit.DoorGetKey();
    EXPECT_EQ(key.Key.code(), scan::kUp);
    EXPECT_TRUE(key.Key.extended());
  }
  {
    const DoorKey key = kit.DoorGetKey();
    EXPECT_EQ(key.Key.code(), 'x');
    EXPECT_FALSE(key.Key.extended());
  }
}

// A caller's window that was below 80 x 25 and has grown back: the hook is
// told once, from the key wait; a window that was never small is no news.
TEST_F(GetKey, WindowGrownBackTo80x25CallsTheHookOnce) {
  int calls = 0;
  kit.DoorWindowRestoredHook = [&] { ++calls; };
  platform.line.window_columns = 80;
  platform.line.window_rows = 25;
  platform.line.SendAt(At(100), "a");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'a');
  EXPECT_EQ(calls, 0);
  platform.line.window_columns = 60;
  platform.line.SendAt(At(200), "b");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'b');
  platform.line.window_columns = 100;
  platform.line.window_rows = 40;
  platform.line.SendAt(At(300), "c");
  platform.line.SendAt(At(400), "d");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'c');
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'd');
  EXPECT_EQ(calls, 1);
  int columns = 0;
  int rows = 0;
  ASSERT_TRUE(kit.DoorCallerWindow(&columns, &rows));
  EXPECT_EQ(columns, 100);
}

TEST_F(GetKey, LoneEscapeIsTheEscKeyAfterItsTimeOut) {
  platform.console.Type("\x1b");
  const int64_t start = platform.clock.now_ms();
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 27);
  EXPECT_GE(platform.clock.now_ms() - start, 50);
  EXPECT_LT(platform.clock.now_ms() - start, 200);
}

TEST_F(GetKey, SysopKeysAnswerTheLocalKeyboardOnly) {
  int ticks = 0;
  kit.DoorSysopKeysOn = true;
  Slot(kit.DoorSysopKeys, 1, term::Key::Extended(scan::kAltD), [&] { ++ticks; });
  // The caller's Alt-D (and the PC bytes 0 and 32 of it) is no sysop key:
  // from the caller, ESC d is the d.
  platform.line.SendAt(At(100), "\x1b" "d");
  platform.line.SendAt(At(200), std::string("\0\x20", 2));
  platform.console.TypeAt(At(300), kLocalAltD);
  platform.console.TypeAt(At(500), "z");
  {
    const DoorKey key = kit.DoorGetKey();
    EXPECT_EQ(key.Key.code(), 'd');
    EXPECT_FALSE(key.Key.extended());
  }
  {
    // Doorway's Alt-D is the caller's key, handed out as such.
    const DoorKey key = kit.DoorGetKey();
    EXPECT_EQ(key.Key.code(), scan::kAltD);
    EXPECT_TRUE(key.Key.extended());
    EXPECT_FALSE(key.Local);
  }
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'z');
  EXPECT_EQ(ticks, 1);
}

// The kit runs no table for the keys of a screen: Ctrl-Z from either side
// is handed out as the key it is, with its side, sysop table on or off.
TEST_F(GetKey, EveryOtherKeyIsHandedOutWithItsSide) {
  Slot(kit.DoorSysopKeys, 1, term::Key::Extended(scan::kAltD), [] {});
  struct Want {
    int code;
    bool extended;
    bool local;
  };
  for (const bool sysop_on : {false, true}) {
    SCOPED_TRACE(sysop_on);
    kit.DoorSysopKeysOn = sysop_on;
    const int64_t base = sysop_on ? 1000 : 0;
    platform.line.SendAt(At(base + 100), "\x1a");
    platform.console.TypeAt(At(base + 200), "\x1a");
    platform.console.TypeAt(At(base + 300), kLocalUp);
    platform.line.SendAt(At(base + 400), "\x1b[A");
    platform.console.TypeAt(At(base + 500), "q");
    for (const Want& w : {Want{0x1a, false, false}, Want{0x1a, false, true}, Want{scan::kUp, true, true},
                          Want{scan::kUp, true, false}, Want{'q', false, true}}) {
      const DoorKey key = kit.DoorGetKey();
      EXPECT_EQ(key.Key.code(), w.code);
      EXPECT_EQ(key.Key.extended(), w.extended);
      EXPECT_EQ(key.Local, w.local);
    }
  }
}

TEST_F(GetKey, SysopSlotOfACharacterAnswersTheLocalKeyboardOnly) {
  int hits = 0;
  Slot(kit.DoorSysopKeys, 2, term::Key::Char(0x1a), [&] { ++hits; });
  kit.DoorSysopKeysOn = true;
  platform.line.SendAt(At(100), "\x1a");
  platform.console.TypeAt(At(200), "\x1a");
  platform.console.TypeAt(At(300), "k");
  EXPECT_TRUE(kit.DoorGetKey().Is(0x1a));
  EXPECT_TRUE(kit.DoorGetKey().Is('k'));
  EXPECT_EQ(hits, 1);
}

TEST_F(GetKey, FirstMatchingSlotWinsAndEmptySlotsNeverMatch) {
  std::string order;
  Slot(kit.DoorSysopKeys, 1, term::Key(), [&] { order += "empty"; });
  Slot(kit.DoorSysopKeys, 5, term::Key::Extended(scan::kAltD), [&] { order += "5"; });
  Slot(kit.DoorSysopKeys, 9, term::Key::Extended(scan::kAltD), [&] { order += "9"; });
  kit.DoorSysopKeysOn = true;
  platform.console.Type(kLocalAltD);
  platform.console.TypeAt(At(300), "e");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'e');
  EXPECT_EQ(order, "5");
}

TEST_F(GetKey, HandlersRunNestedAndReadKeysOfTheirOwn) {
  std::string seen;
  Slot(kit.DoorSysopKeys, 4, term::Key::Extended(scan::kAltI), [&] {
    // Like the include key: the table off while it asks, then on again.
    kit.DoorSysopKeysOn = false;
    const DoorKey key = kit.DoorGetKey();
    seen += key.Key.extended() ? "ext" : std::string(1, static_cast<char>(key.Key.code()));
    kit.DoorSysopKeysOn = true;
  });
  kit.DoorSysopKeysOn = true;
  platform.console.TypeAt(At(100), "\x1b" "i");
  platform.console.TypeAt(At(300), "\x1b" "i");  // read by the handler: not a command there
  platform.console.TypeAt(At(500), "r");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'r');
  EXPECT_EQ(seen, "ext");
}

TEST_F(GetKey, HotKeyThatEndsTheProgramRunsTheExitHookOnce) {
  std::vector<int> hook_codes;
  kit.DoorExitHook = [&](const EndReason& end) {
    hook_codes.push_back(end.code);
    kit.DoorEnd(99);  // an end asked for inside the hook keeps the first code
  };
  kit.DoorSysopKeysOn = true;
  Slot(kit.DoorSysopKeys, 3, term::Key::Extended(scan::kAltH), [&] { kit.DoorEnd(0); });
  platform.console.TypeAt(At(100), kLocalAltH);
  const int code = Run([&] {
    for (;;) kit.DoorGetKey();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(hook_codes, std::vector<int>{0});
  EXPECT_EQ(platform.console.restores, 1);
}

TEST_F(GetKey, AltDAtOneMinuteLeftEndsWithCode2) {
  kit.DoorMinutesLeft = 1;
  kit.DoorSysopKeysOn = true;
  Slot(kit.DoorSysopKeys, 1, term::Key::Extended(scan::kAltD), [&] { kit.DoorMinuteTick(); });
  platform.console.TypeAt(At(100), kLocalAltD);
  EXPECT_EQ(Run([&] { kit.DoorGetKey(); }), exit_code::kTimeLimit);
}

TEST_F(GetKey, EachMinuteChangeTakesAMinuteAndZeroIsCode2) {
  kit.DoorMinutesLeft = 3;
  kit.DoorStatusLineOn = true;
  // A key now and then keeps the inactivity limit away.
  for (int s = 1; s < 10; ++s) platform.line.SendAt(s * 45'000, "k");
  const int code = Run([&] {
    for (;;) kit.DoorGetKey();
  });
  EXPECT_EQ(code, exit_code::kTimeLimit);
  EXPECT_EQ(kit.DoorMinutesLeft, 0);
  // The clock started 10 s into a minute: the third change is at 2:50.
  EXPECT_EQ(platform.clock.now_ms(), 3 * 60'000);
  EXPECT_NE(Console().find("Time left: 2 min"), std::string::npos);
  EXPECT_NE(Console().find("Time left: 1 min"), std::string::npos);
}

TEST_F(GetKey, FiveMinuteChangesWithoutAKeyAreCode3WithBells) {
  const int code = Run([&] { kit.DoorGetKey(); });
  EXPECT_EQ(code, exit_code::kInactivity);
  EXPECT_EQ(Caller(), "\a\a\a\a");
  EXPECT_EQ(kit.DoorMinutesLeft, 55);
  // The fifth change comes at 4:50 after the start; a one-second pause
  // follows the three bells.
  EXPECT_GE(platform.clock.now_ms(), 5 * 60'000 + 1000);
  EXPECT_LT(platform.clock.now_ms(), 5 * 60'000 + 1200);
}

TEST_F(GetKey, AKeyRestartsTheInactivityCount) {
  platform.line.SendAt(4 * 60'000 + 30'000, "k");  // after the fourth change's bell
  const int code = Run([&] {
    EXPECT_EQ(kit.DoorGetKey().Key.code(), 'k');
    kit.DoorGetKey();
  });
  EXPECT_EQ(code, exit_code::kInactivity);
  EXPECT_EQ(Caller(), "\a\a\a\a\a");
  EXPECT_GE(platform.clock.now_ms(), 9 * 60'000);
}

TEST_F(GetKey, WaitsWakeAtLeastEveryTenthOfASecond) {
  platform.line.SendAt(90'000, "k");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'k');
  EXPECT_LE(platform.longest_wait_ms, 100);
  EXPECT_GT(platform.longest_wait_ms, 0);
  // 80 s of waiting: about one wait per 100 ms, no spinning.
  EXPECT_GE(platform.waits, 790);
  EXPECT_LE(platform.waits, 820);
}

struct CarrierCase {
  const char* label;
  std::function<void(FakeDoorPlatform&)> lose;
};

TEST_F(GetKey, LostCarrierInEveryFormIsCode1AndTheHookRunsOnce) {
  const CarrierCase cases[] = {
      {"hang-up", [](FakeDoorPlatform& p) { p.line.HangUpAt(p.clock.now_ms() + 2000); }},
      {"end of input after bytes",
       [](FakeDoorPlatform& p) {
         p.line.SendAt(p.clock.now_ms() + 100, "x");
         p.line.HangUpAt(p.clock.now_ms() + 100);
       }},
      {"broken pipe", [](FakeDoorPlatform& p) { p.line.BreakWrites(); }},
      {"SIGHUP or SIGTERM", [](FakeDoorPlatform& p) { p.hangup = true; }},
  };
  for (const CarrierCase& c : cases) {
    FakeDoorPlatform p;
    DoorKit k(p, RealFileSystem());
    k.DoorInit();
    k.DoorLocalMode = false;
    k.DoorAnsi = 1;
    DoorKitTestPeer::Connect(k, &p.line, &p.console);
    int hooks = 0;
    k.DoorExitHook = [&](const EndReason& end) {
      ++hooks;
      EXPECT_EQ(end.code, 1);
      k.DoorWrite({7, 0}, "bye");  // the hook may still write; nothing ends twice
    };
    c.lose(p);
    const int code = DoorRun(k, [&] {
      k.DoorWrite({7, 0}, "prompt");
      for (;;) k.DoorGetKey();
    });
    EXPECT_EQ(code, exit_code::kCarrierLost) << c.label;
    EXPECT_EQ(hooks, 1) << c.label;
    EXPECT_EQ(p.console.restores, 1) << c.label;
    // Nothing more goes to a caller who is gone, the hook's text included.
    EXPECT_EQ(p.line.sent.find("bye"), std::string::npos) << c.label;
  }
}

TEST_F(GetKey, ALineLostOnOutputEndsTheRunAtTheNextWaitOrAtTheFlowsEnd) {
  // What the flow does between the write that found the line gone and its
  // next wait (a save under way) is done whole; the run still ends as a
  // lost caller, with the hook once, whether a wait comes or the flow ends.
  for (const bool flow_waits : {true, false}) {
    FakeDoorPlatform p;
    DoorKit k(p, RealFileSystem());
    k.DoorInit();
    k.DoorLocalMode = false;
    DoorKitTestPeer::Connect(k, &p.line, &p.console);
    int hooks = 0;
    k.DoorExitHook = [&](const EndReason& end) {
      ++hooks;
      EXPECT_EQ(end.code, 1);
    };
    p.line.BreakWrites();
    bool work_done = false;
    const int code = DoorRun(k, [&] {
      k.DoorWrite({7, 0}, std::string(3 * kOutputFlushBytes, 'x'));  // goes out, and fails, at once
      k.DoorFlush();
      work_done = true;
      if (flow_waits) k.DoorGetKey();
    });
    EXPECT_EQ(code, exit_code::kCarrierLost) << flow_waits;
    EXPECT_TRUE(work_done) << flow_waits;
    EXPECT_EQ(hooks, 1) << flow_waits;
  }
}

TEST_F(GetKey, KeyboardGoneInLocalModeIsALostCaller) {
  kit.DoorLocalMode = true;
  platform.console.CloseKeyboardAt(At(500));
  EXPECT_EQ(Run([&] { kit.DoorGetKey(); }), exit_code::kCarrierLost);
}

TEST_F(GetKey, NoLineAndNoConsoleIsALostCallerAtOnce) {
  // Standard output was no terminal and the caller's line could not open:
  // nothing can answer a key wait.
  DoorKitTestPeer::Connect(kit, nullptr, nullptr);
  kit.DoorLocalMode = true;
  const int64_t before = platform.clock.now_ms();
  EXPECT_EQ(Run([&] { kit.DoorGetKey(); }), exit_code::kCarrierLost);
  EXPECT_LT(platform.clock.now_ms() - before, 60'000);
}

TEST_F(GetKey, KeyboardGoneWithACallerOnlyStopsTheLocalKeys) {
  platform.console.CloseKeyboardAt(At(100));
  platform.line.SendAt(At(1000), "c");
  EXPECT_EQ(kit.DoorGetKey().Key.code(), 'c');
}

TEST_F(GetKey, EscapingExceptionEndsThroughTheHookWithAReport) {
  int hooks = 0;
  kit.DoorExitHook = [&](const EndReason&) { ++hooks; };
  const int code = Run([&] { throw std::runtime_error("boom"); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(hooks, 1);
  EXPECT_NE(Console().find("boom"), std::string::npos);
}

TEST_F(GetKey, FlowThatReturnsEndsWithCode0) {
  int hooks = 0;
  kit.DoorExitHook = [&](const EndReason& end) {
    ++hooks;
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(end.failure.ok());
  };
  EXPECT_EQ(Run([] {}), 0);
  EXPECT_EQ(hooks, 1);
}

TEST_F(GetKey, ExitCodeIsItsLowByte) {
  EXPECT_EQ(Run([&] { kit.DoorEnd(256 + 200); }), 200);
}

// ---- DoorReadLine and DoorAskKey ----

struct ReadLineCase {
  const char* label;
  std::string keys;
  char echo;
  bool upper;
  int max;
  const char* result;
  const char* sent;
};

TEST_F(GetKey, ReadLineEditingRules) {
  const ReadLineCase cases[] = {
      {"plain", "abc\r", 0, false, 10, "abc", "abc\r\n"},
      {"ctrl-p and del", "abc\x10\x7f" "d\r", 0, false, 10, "ad", "abc\b \b\b \bd\r\n"},
      {"backspace", "ab\bc\r", 0, false, 10, "ac", "ab\b \bc\r\n"},
      {"backspace on empty", "\b\ba\r", 0, false, 10, "a", "a\r\n"},
      // No control byte is stored or echoed: a field goes into the display
      // files every caller is shown.
      {"ignored controls", "\x01\x02\x03\x04\x05\x06\x07\t\n\x0b\x0c\x0e\x0f\x11\x1a\x1b\x1c" "a"
       "\x1d\x1e\x1f" "b\r", 0, false, 10, "ab", "ab\r\n"},
      // Letters beyond ASCII are taken; line drawing, blocks and symbols
      // are not written text.
      {"CP437 letters", "Zo\x89's caf\x82 \x8e\x99\x9a\xa4\xe1\r", 0, false, 20, "Zo\x89's caf\x82 \x8e\x99\x9a\xa4\xe1",
       "Zo\x89's caf\x82 \x8e\x99\x9a\xa4\xe1\r\n"},
      {"no drawing or symbols", "a\xc4\xb3\xdb\xfe\x9b\x9c\xf8\xe3\xa8" "b\r", 0, false, 10, "ab", "ab\r\n"},
      {"nul and a scan code", std::string("a\0bc\r", 5), 0, false, 10, "ac", "ac\r\n"},
      {"bell past the end", "abcd\r", 0, false, 2, "ab", "ab\a\a\r\n"},
      {"zero length", "a\r", 0, false, 0, "", "\a\r\n"},
      {"upper case", "aZ9\r", 0, true, 10, "AZ9", "AZ9\r\n"},
      {"echo character", "pw\r", '*', false, 10, "pw", "**\r\n"},
      {"empty", "\r", 0, false, 10, "", "\r\n"},
  };
  for (const ReadLineCase& c : cases) {
    ClearOutput();
    platform.line.Send(c.keys);
    EXPECT_EQ(kit.DoorReadLine(c.echo, c.upper, c.max), c.result) << c.label;
    kit.DoorFlush();
    EXPECT_EQ(Caller(), c.sent) << c.label;
  }
}

TEST_F(GetKey, ReadLineLeavesWhatFollowsEnterForTheNextRead) {
  // A line-mode client sends each line with CR LF, or CR NUL, in one go; a
  // fast typist answers the next field before this one is echoed.
  platform.line.Send(std::string("Hello socket\r\nnext\r\0third\r", 26));
  EXPECT_EQ(kit.DoorReadLine(0, false, 20), "Hello socket");
  EXPECT_EQ(kit.DoorReadLine(0, false, 20), "next");
  EXPECT_EQ(kit.DoorReadLine(0, false, 20), "third");
  EXPECT_EQ(platform.line.purges, 0);
}

TEST_F(GetKey, ReadLineIgnoresLocalCursorKeys) {
  kit.DoorSysopKeysOn = true;
  platform.console.Type("a");
  platform.console.TypeAt(At(200), "\x1b[D");  // Left: its scan code 75 is 'K'
  platform.console.TypeAt(At(400), "b\r");
  EXPECT_EQ(kit.DoorReadLine(0, false, 10), "ab");
  kit.DoorSysopKeysOn = false;
  platform.console.TypeAt(At(600), "\x1b[D" "c\r");
  EXPECT_EQ(kit.DoorReadLine(0, false, 10), "c");
}

TEST_F(GetKey, AskKeyTakesOnlyYOrNThenErasesPromptAndAnswer) {
  platform.line.Send("x\rn");
  EXPECT_EQ(kit.DoorAskKey("ANSI?", 3), 'N');
  kit.DoorFlush();
  EXPECT_EQ(Caller(), "\x1b[0;0;36;40mANSI?N\b\b\b\b\b\b      \b\b\b\b\b\b");
  platform.line.Send("y");
  EXPECT_EQ(kit.DoorAskKey("ANSI?", 3), 'Y');
}

}  // namespace
}  // namespace tkw::doorkit
