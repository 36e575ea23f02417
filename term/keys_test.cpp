#include "term/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tkw::term {
namespace {

struct Case {
  const char* terminal;
  std::string bytes;
  Key key;
};

Case Ext(const char* terminal, std::string bytes, uint8_t code) {
  return {terminal, std::move(bytes), Key::Extended(code)};
}
Case Chr(const char* terminal, std::string bytes, uint8_t code) { return {terminal, std::move(bytes), Key::Char(code)}; }

Match Decode(const std::string& s, bool utf8, KeyEvent* key, size_t* used) {
  return DecodeKey(reinterpret_cast<const uint8_t*>(s.data()), s.size(), utf8, key, used);
}

Match DecodeTimeout(const std::string& s, bool utf8, KeyEvent* key, size_t* used) {
  return DecodeKeyAtTimeout(reinterpret_cast<const uint8_t*>(s.data()), s.size(), utf8, key, used);
}

// What real terminals send for the keys the programs use.
const std::vector<Case>& RealSequences() {
  static const std::vector<Case> cases = {
      // xterm, normal cursor mode
      Ext("xterm", "\x1b[A", scan::kUp), Ext("xterm", "\x1b[B", scan::kDown),
      Ext("xterm", "\x1b[C", scan::kRight), Ext("xterm", "\x1b[D", scan::kLeft),
      Ext("xterm", "\x1b[H", scan::kHome), Ext("xterm", "\x1b[F", scan::kEnd),
      Ext("xterm", "\x1b[2~", scan::kIns), Ext("xterm", "\x1b[3~", scan::kDel),
      Ext("xterm", "\x1b[5~", scan::kPgUp), Ext("xterm", "\x1b[6~", scan::kPgDn),
      Ext("xterm", "\x1bOP", scan::kF1), Ext("xterm", "\x1bOQ", 60), Ext("xterm", "\x1bOR", 61),
      Ext("xterm", "\x1bOS", 62), Ext("xterm", "\x1b[15~", 63), Ext("xterm", "\x1b[17~", 64),
      Ext("xterm", "\x1b[18~", 65), Ext("xterm", "\x1b[19~", 66), Ext("xterm", "\x1b[20~", 67),
      Ext("xterm", "\x1b[21~", scan::kF10), Ext("xterm", "\x1b[23~", scan::kF11),
      Ext("xterm", "\x1b[24~", scan::kF12), Ext("xterm", "\x1b[Z", scan::kShiftTab),
      // xterm, application cursor mode
      Ext("xterm app", "\x1bOA", scan::kUp), Ext("xterm app", "\x1bOB", scan::kDown),
      Ext("xterm app", "\x1bOC", scan::kRight), Ext("xterm app", "\x1bOD", scan::kLeft),
      Ext("xterm app", "\x1bOH", scan::kHome), Ext("xterm app", "\x1bOF", scan::kEnd),
      // xterm modifiers
      Ext("xterm", "\x1b[1;5D", scan::kCtrlLeft), Ext("xterm", "\x1b[1;5C", scan::kCtrlRight),
      Ext("xterm", "\x1b[1;5A", scan::kCtrlUp), Ext("xterm", "\x1b[1;5B", scan::kCtrlDown),
      Ext("xterm", "\x1b[1;2D", scan::kLeft), Ext("xterm", "\x1b[1;3D", 155),
      Ext("xterm", "\x1b[1;5H", scan::kCtrlHome), Ext("xterm", "\x1b[1;5F", scan::kCtrlEnd),
      Ext("xterm", "\x1b[5;5~", scan::kCtrlPgUp), Ext("xterm", "\x1b[6;5~", scan::kCtrlPgDn),
      Ext("xterm", "\x1b[3;5~", scan::kCtrlDel), Ext("xterm", "\x1b[2;5~", scan::kCtrlIns),
      Ext("xterm", "\x1b[1;2P", scan::kShiftF1), Ext("xterm", "\x1b[1;5Q", scan::kCtrlF1 + 1),
      Ext("xterm", "\x1b[1;3S", scan::kAltF1 + 3), Ext("xterm", "\x1b[21;2~", scan::kShiftF1 + 9),
      Ext("xterm", "\x1b[15;5~", scan::kCtrlF1 + 4), Ext("xterm", "\x1b[24;3~", scan::kAltF12),
      Ext("xterm", "\x1b[1;7D", scan::kCtrlLeft),  // Ctrl-Alt counts as Ctrl
      Ext("old xterm", "\x1b[5D", scan::kCtrlLeft), Ext("old xterm", "\x1bO5C", scan::kCtrlRight),
      Ext("old xterm", "\x1bO2P", scan::kShiftF1),
      // VT220
      Ext("vt220", "\x1b[1~", scan::kHome), Ext("vt220", "\x1b[4~", scan::kEnd),
      Ext("vt220", "\x1b[11~", scan::kF1), Ext("vt220", "\x1b[12~", 60), Ext("vt220", "\x1b[13~", 61),
      Ext("vt220", "\x1b[14~", 62),
      // rxvt
      Ext("rxvt", "\x1b[7~", scan::kHome), Ext("rxvt", "\x1b[8~", scan::kEnd),
      Ext("rxvt", "\x1bOd", scan::kCtrlLeft), Ext("rxvt", "\x1bOc", scan::kCtrlRight),
      Ext("rxvt", "\x1bOa", scan::kCtrlUp), Ext("rxvt", "\x1bOb", scan::kCtrlDown),
      Ext("rxvt", "\x1b[d", scan::kLeft), Ext("rxvt", "\x1b[c", scan::kRight),
      Ext("rxvt", "\x1b[7^", scan::kCtrlHome), Ext("rxvt", "\x1b[8^", scan::kCtrlEnd),
      Ext("rxvt", "\x1b[3$", scan::kDel), Ext("rxvt", "\x1b[11^", scan::kCtrlF1),
      Ext("rxvt", "\x1b[25~", scan::kShiftF1 + 2), Ext("rxvt", "\x1b[34~", scan::kShiftF1 + 9),
      // Linux console
      Ext("linux", "\x1b[[A", scan::kF1), Ext("linux", "\x1b[[B", 60), Ext("linux", "\x1b[[C", 61),
      Ext("linux", "\x1b[[D", 62), Ext("linux", "\x1b[[E", 63), Ext("linux", "\x1b[17~", 64),
      Ext("linux", "\x1b[1~", scan::kHome), Ext("linux", "\x1b[4~", scan::kEnd),
      // ANSI-BBS terminals
      Ext("ansi-bbs", "\x1b[A", scan::kUp), Ext("ansi-bbs", "\x1b[D", scan::kLeft),
      Ext("ansi-bbs", "\x1b[H", scan::kHome), Ext("ansi-bbs", "\x1b[K", scan::kEnd),
      Ext("ansi-bbs", "\x1b[V", scan::kPgUp), Ext("ansi-bbs", "\x1b[U", scan::kPgDn),
      Ext("ansi-bbs", "\x1b[@", scan::kIns),
      // PuTTY
      Ext("putty", "\x1b[1~", scan::kHome), Ext("putty", "\x1b[4~", scan::kEnd),
      Ext("putty", "\x1b[2~", scan::kIns), Ext("putty", "\x1b[3~", scan::kDel),
      Ext("putty", "\x1b[5~", scan::kPgUp), Ext("putty", "\x1b[6~", scan::kPgDn),
      Ext("putty app", "\x1bOA", scan::kUp), Ext("putty", "\x1b[11~", scan::kF1),
      // screen and tmux
      Ext("screen", "\x1b[1~", scan::kHome), Ext("screen", "\x1b[4~", scan::kEnd),
      Ext("screen", "\x1bOD", scan::kLeft), Ext("tmux", "\x1b[1;5D", scan::kCtrlLeft),
      Ext("tmux", "\x1bOP", scan::kF1), Ext("tmux", "\x1b[Z", scan::kShiftTab),
      // Alt plus a letter
      Ext("meta", "\x1b" "d", scan::kAltD), Ext("meta", "\x1b" "D", scan::kAltD),
      Ext("meta", "\x1b" "e", scan::kAltE), Ext("meta", "\x1b" "h", scan::kAltH),
      Ext("meta", "\x1b" "i", scan::kAltI), Ext("meta", "\x1b" "l", scan::kAltL),
      Ext("meta", "\x1b" "a", 30), Ext("meta", "\x1b" "z", 44), Ext("meta", "\x1b" "q", 16),
      // keypad in application mode
      Chr("keypad", "\x1bOM", 13), Chr("keypad", "\x1bOp", '0'), Chr("keypad", "\x1bOy", '9'),
      Chr("keypad", "\x1bOk", '+'), Chr("keypad", "\x1bOo", '/'),
      // plain bytes
      Chr("ascii", "a", 'a'), Chr("ascii", "\r", 13), Chr("ascii", "\x08", 8), Chr("backspace sends DEL", "\x7f", 8),
      Chr("ascii", "\x01", 1), Chr("ascii", "\x1a", 26), Chr("ascii", "\t", 9),
  };
  return cases;
}

TEST(DecodeKeyTest, RealSequences) {
  for (const Case& c : RealSequences()) {
    SCOPED_TRACE(std::string(c.terminal) + " " + testing::PrintToString(c.bytes));
    KeyEvent event;
    size_t used = 99;
    ASSERT_EQ(Decode(c.bytes, true, &event, &used), Match::kComplete);
    EXPECT_EQ(used, c.bytes.size());
    EXPECT_EQ(event.what, EventKind::kKey);
    EXPECT_EQ(event.key, c.key);
  }
}

TEST(DecodeKeyTest, EveryProperPrefixOfASequenceIsPartial) {
  for (const Case& c : RealSequences()) {
    if (c.bytes.size() < 2) continue;
    for (size_t n = 1; n < c.bytes.size(); ++n) {
      const std::string prefix = c.bytes.substr(0, n);
      SCOPED_TRACE(testing::PrintToString(prefix));
      KeyEvent event;
      size_t used = 99;
      EXPECT_EQ(Decode(prefix, true, &event, &used), Match::kPartial);
    }
  }
}

TEST(DecodeKeyTest, OnlyTheFirstKeyIsDecoded) {
  KeyEvent event;
  size_t used = 0;
  ASSERT_EQ(Decode("\x1b[Dabc", true, &event, &used), Match::kComplete);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(event.key, Key::Extended(scan::kLeft));
  ASSERT_EQ(Decode("xy", true, &event, &used), Match::kComplete);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(event.key, Key::Char('x'));
}

TEST(DecodeKeyTest, UnknownSequencesAreDroppedWhole) {
  const std::vector<std::string> unknown = {
      "\x1b[99~",       "\x1b[200~",    "\x1b[201~",   "\x1b[2I",         "\x1b[O",
      "\x1b[E",         "\x1b[1G",      "\x1b[24;80R", "\x1b[?1;2c",      "\x1b[>0;95;0c",
      "\x1b[1:5D",      "\x1b[27;5;9~", "\x1bOz",      "\x1b[1;2;3;4;5;6;7;8;9;10A", "\x1b[ q",
      "\x1b[<66;1;1M",  "\x1b[<0;1M",   "\x1b[<0;0;5M", "\x1b[2K",      "\x1b[1V",
  };
  for (const std::string& s : unknown) {
    SCOPED_TRACE(testing::PrintToString(s));
    KeyEvent event;
    size_t used = 0;
    EXPECT_EQ(Decode(s + "k", true, &event, &used), Match::kNoMatch);
    EXPECT_EQ(used, s.size());
  }
}

TEST(DecodeKeyTest, ABrokenSequenceIsDroppedUpToTheByteThatBrokeIt) {
  struct Broken {
    std::string bytes;
    size_t used;
  };
  const std::vector<Broken> cases = {
      {"\x1b[1\x1b[A", 3},  // a new ESC starts the next key
      {"\x1b[12\r", 4},     // a control byte cannot be inside
      {"\x1b[\xc4", 2},     // nor a byte above 127
      {"\x1bO5\r", 3},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyEvent event;
    size_t used = 0;
    EXPECT_EQ(Decode(c.bytes, true, &event, &used), Match::kNoMatch);
    EXPECT_EQ(used, c.used);
  }
}

TEST(DecodeKeyTest, AnEndlessSequenceIsCutAtTheLimit) {
  std::string s = "\x1b[";
  s.append(200, '1');
  KeyEvent event;
  size_t used = 0;
  EXPECT_EQ(Decode(s, true, &event, &used), Match::kNoMatch);
  EXPECT_EQ(used, kMaxSequenceLength);
  // Just below the limit it is still waiting for its final byte.
  EXPECT_EQ(Decode(s.substr(0, kMaxSequenceLength - 1), true, &event, &used), Match::kPartial);
}

TEST(DecodeKeyTest, EscapeBeforeSomethingElseIsTheEscKey) {
  const std::vector<std::string> cases = {"\x1b\x1b", "\x1b\x1b[A", "\x1b" "1", "\x1b\r", "\x1b\x7f", "\x1b "};
  for (const std::string& s : cases) {
    SCOPED_TRACE(testing::PrintToString(s));
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(Decode(s, true, &event, &used), Match::kComplete);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(event.key, Key::Char(27));
  }
}

TEST(DecodeKeyTest, EmptyInputIsPartialAndNulIsDropped) {
  KeyEvent event;
  size_t used = 5;
  EXPECT_EQ(DecodeKey(nullptr, 0, true, &event, &used), Match::kPartial);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(Decode(std::string("\0a", 2), false, &event, &used), Match::kNoMatch);
  EXPECT_EQ(used, 1u);
}

TEST(DecodeKeyTest, Utf8CharactersBecomeCp437) {
  struct Utf8Case {
    std::string bytes;
    Match match;
    size_t used;
    uint8_t code;
  };
  const std::vector<Utf8Case> cases = {
      {"\xc3\xa9", Match::kComplete, 2, 0x82},      // é
      {"\xe2\x94\x80", Match::kComplete, 3, 0xC4},  // ─
      {"\xc2\xa0", Match::kComplete, 2, 0xFF},      // no-break space
      {"\xce\xb2", Match::kComplete, 2, 0xE1},      // β, the look-alike of ß
      // Characters with no CP437 form are each one '?', to be seen.
      {"\xe2\x82\xac", Match::kComplete, 3, '?'},      // €
      {"\xf0\x9f\x98\x80", Match::kComplete, 4, '?'},  // an emoji
      {"\xd0\x9f", Match::kComplete, 2, '?'},          // Cyrillic П
      {"\xe2\x98\xba", Match::kComplete, 3, '?'},      // ☺ must not become Ctrl-A
      {"\xe2\x8c\x82", Match::kComplete, 3, '?'},      // ⌂ must not become DEL
      // A letter and a combining accent are the accented letter.
      {"e\xcc\x81", Match::kComplete, 3, 0x82},        // é
      {"u\xcc\x88", Match::kComplete, 3, 0x81},        // ü
      {"A\xcc\x8a", Match::kComplete, 3, 0x8F},        // Å
      {"c\xcc\xa7", Match::kComplete, 3, 0x87},        // ç
      {"n\xcc\x83", Match::kComplete, 3, 0xA4},        // ñ
      {"E\xcc\x81", Match::kComplete, 3, 0x90},        // É
      {"A\xcc\x81", Match::kComplete, 3, '?'},         // Á: composed, but not in CP437
      {"x\xcc\x81", Match::kComplete, 1, 'x'},         // nothing to compose: the mark comes alone
      {"\xcc\x81", Match::kComplete, 2, '?'},          // a mark alone
      {"e\xcc", Match::kPartial, 0, 0},                 // the mark's second byte may follow
      {"e\xc3\xa9", Match::kComplete, 1, 'e'},         // no mark behind: e, then é
      {"e", Match::kComplete, 1, 'e'},                   // no waiting for a mark that may not come
      {"\x80", Match::kNoMatch, 1, 0},              // a stray continuation byte
      {"\xc0\x80", Match::kNoMatch, 1, 0},          // an overlong form
      {"\xe2\x94", Match::kPartial, 0, 0},
      {"\xe2" "a", Match::kNoMatch, 1, 0},          // cut off: 'a' is the next key
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyEvent event;
    size_t used = 99;
    ASSERT_EQ(Decode(c.bytes, true, &event, &used), c.match);
    EXPECT_EQ(used, c.used);
    if (c.match == Match::kComplete) {
      EXPECT_EQ(event.key, Key::Char(c.code));
    }
  }
}

TEST(DecodeKeyTest, WithoutUtf8HighBytesAreCp437AsTheyAre) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string s(1, static_cast<char>(b));
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(Decode(s, false, &event, &used), Match::kComplete);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(event.key, Key::Char(static_cast<uint8_t>(b)));
  }
}

TEST(DecodeKeyTest, SgrMouseReports) {
  struct MouseCase {
    std::string bytes;
    MouseAction action;
    uint8_t button;
    uint16_t column, row;
  };
  const std::vector<MouseCase> cases = {
      {"\x1b[<0;10;5M", MouseAction::kPress, 0, 10, 5},
      {"\x1b[<0;10;5m", MouseAction::kRelease, 0, 10, 5},
      {"\x1b[<2;80;25M", MouseAction::kPress, 2, 80, 25},
      {"\x1b[<1;3;4M", MouseAction::kPress, 1, 3, 4},
      {"\x1b[<35;12;7M", MouseAction::kMove, kMouseNoButton, 12, 7},
      {"\x1b[<32;12;7M", MouseAction::kMove, 0, 12, 7},
      {"\x1b[<64;1;1M", MouseAction::kWheelUp, 0, 1, 1},
      {"\x1b[<65;1;1M", MouseAction::kWheelDown, 0, 1, 1},
      {"\x1b[<16;2;2M", MouseAction::kPress, 0, 2, 2},  // with Ctrl held
      {"\x1b[<0;300;200M", MouseAction::kPress, 0, 300, 200},
      {"\x1b[M !!", MouseAction::kPress, 0, 1, 1},      // the old form
      {"\x1b[M#*%", MouseAction::kRelease, kMouseNoButton, 10, 5},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(Decode(c.bytes, true, &event, &used), Match::kComplete);
    EXPECT_EQ(used, c.bytes.size());
    EXPECT_EQ(event.what, EventKind::kMouseReport);
    EXPECT_TRUE(event.key.none());
    EXPECT_EQ(event.mouse_action, c.action);
    EXPECT_EQ(event.mouse_button, c.button);
    EXPECT_EQ(event.column, c.column);
    EXPECT_EQ(event.row, c.row);
  }
  KeyEvent event;
  size_t used = 0;
  EXPECT_EQ(Decode("\x1b[<0;99999999;5M", true, &event, &used), Match::kNoMatch);
  EXPECT_EQ(Decode("\x1b[M !", true, &event, &used), Match::kPartial);
}

TEST(DecodeKeyAtTimeoutTest, WhatAPendingSequenceMeans) {
  struct TimeoutCase {
    std::string bytes;
    Match match;
    size_t used;
    Key key;
  };
  const std::vector<TimeoutCase> cases = {
      {"\x1b", Match::kComplete, 1, Key::Char(27)},
      {"\x1bO", Match::kComplete, 2, Key::Extended(24)},  // Alt-O
      {"\x1b[", Match::kComplete, 1, Key::Char(27)},      // Esc, then '['
      {"\x1b[1;5", Match::kNoMatch, 5, Key()},          // cut off
      {"\x1b[[", Match::kNoMatch, 3, Key()},
      {"\xe2\x94", Match::kNoMatch, 2, Key()},          // half a character
      {"e\xcc", Match::kComplete, 1, Key::Char('e')},  // the mark never came
      {"\x1b[A", Match::kComplete, 3, Key::Extended(scan::kUp)},  // complete anyway
      {"\x1b" "d", Match::kComplete, 2, Key::Extended(scan::kAltD)},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(DecodeTimeout(c.bytes, true, &event, &used), c.match);
    EXPECT_EQ(used, c.used);
    if (c.match == Match::kComplete) {
      EXPECT_EQ(event.key, c.key);
    }
  }
}

// A caller's line: Alt means nothing there, so an ESC before a byte that
// starts no sequence is dropped and the byte is the key; a cursor position
// report is one while an answer may come; NUL and a scan code are the
// Doorway key, DEL the Delete key of a terminal whose Backspace is 8.
TEST(DecodeKeyTest, CallersLineOptions) {
  const DecodeOptions caller{.alt_letters = false};
  const DecodeOptions reports{.alt_letters = false, .cursor_reports = true};
  const DecodeOptions doorway{.alt_letters = false, .nul_key = true, .doorway = true};
  struct OptionCase {
    const char* what;
    DecodeOptions options;
    bool at_timeout;
    std::string bytes;
    Match match;
    size_t used;
    Key key;
    EventKind kind = EventKind::kKey;
  };
  const OptionCase cases[] = {
      {"ESC letter", caller, false, "\x1b" "c", Match::kNoMatch, 1, Key()},
      {"ESC ESC", caller, false, "\x1b\x1b", Match::kNoMatch, 1, Key()},
      {"ESC O blank", caller, false, "\x1bO ", Match::kNoMatch, 1, Key()},
      {"lone ESC at the time-out", caller, true, "\x1b", Match::kComplete, 1, Key::Char(27)},
      {"ESC O at the time-out", caller, true, "\x1bO", Match::kNoMatch, 1, Key()},
      {"ESC [ at the time-out", caller, true, "\x1b[", Match::kNoMatch, 1, Key()},
      {"ESC letter at the time-out", caller, true, "\x1b" "d", Match::kNoMatch, 1, Key()},
      {"cursor keys as ever", caller, false, "\x1b[A", Match::kComplete, 3, Key::Extended(scan::kUp)},
      {"Shift-F3 without reports", caller, false, "\x1b[1;2R", Match::kComplete, 6,
       Key::Extended(scan::kShiftF1 + 2)},
      {"report on row 1", reports, false, "\x1b[1;2R", Match::kComplete, 6, Key(), EventKind::kCursorReport},
      {"report", reports, false, "\x1b[24;80R", Match::kComplete, 8, Key(), EventKind::kCursorReport},
      {"NUL dropped", caller, false, std::string("\0", 1), Match::kNoMatch, 1, Key()},
      {"NUL as a key", DecodeOptions{.nul_key = true}, false, std::string("\0", 1), Match::kComplete, 1,
       Key::Char(0)},
      {"Doorway Up", doorway, false, std::string("\0H", 2), Match::kComplete, 2, Key::Extended(scan::kUp)},
      {"Doorway F1", doorway, false, std::string("\0;x", 3), Match::kComplete, 2, Key::Extended(scan::kF1)},
      {"Doorway NUL waits for its scan code", doorway, false, std::string("\0", 1), Match::kPartial, 0, Key()},
      {"Doorway NUL alone at the time-out", doorway, true, std::string("\0", 1), Match::kNoMatch, 1, Key()},
      {"Doorway NUL NUL", doorway, false, std::string("\0\0H", 3), Match::kNoMatch, 1, Key()},
      {"DEL as Backspace", caller, false, "\x7f", Match::kComplete, 1, Key::Char(8)},
      {"DEL as Delete", DecodeOptions{.del_is_delete = true}, false, "\x7f", Match::kComplete, 1,
       Key::Extended(scan::kDel)},
      {"Backspace beside DEL as Delete", DecodeOptions{.del_is_delete = true}, false, "\x08", Match::kComplete, 1,
       Key::Char(8)},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyEvent event;
    size_t used = 99;
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const Match m = c.at_timeout ? DecodeKeyAtTimeout(data, c.bytes.size(), c.options, &event, &used)
                                 : DecodeKey(data, c.bytes.size(), c.options, &event, &used);
    ASSERT_EQ(m, c.match);
    EXPECT_EQ(used, c.used);
    if (m == Match::kComplete) {
      EXPECT_EQ(event.what, c.kind);
      EXPECT_EQ(event.key, c.key);  // no key for a report
    }
  }
  KeyEvent event;
  size_t used = 0;
  const std::string report = "\x1b[12;3R";
  ASSERT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(report.data()), report.size(), reports, &event, &used),
            Match::kComplete);
  EXPECT_EQ(event.row, 12);
  EXPECT_EQ(event.column, 3);
}

// A CP437 line behind a BBS that converts only the door's output: the
// letters a UTF-8 caller types arrive as UTF-8 and are taken as their CP437
// bytes; what a CP437 caller types or pastes, line drawing included, stays
// byte for byte.
TEST(Utf8LettersToCp437Test, Utf8LettersBesideCp437Bytes) {
  const struct {
    const char* what;
    std::string read;  // the bytes of one read
    std::string taken;
  } cases[] = {
      {"UTF-8 letters", "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "cr\x8Ame br\x96l\x82" "e"},
      {"one typed letter", "\xC3\xA9", "\x82"},
      {"two letters together", "\xC3\xA9\xC3\x9F", "\x82\xE1"},
      {"combining accent joins its letter", "cafe\xCC\x81!", "caf\x82!"},
      {"longer characters: CP437's form or ?", "\xE2\x94\x80 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC4 ? ?"},
      {"CP437 letters typed", "caf\x82 \x81\x94\xA4", "caf\x82 \x81\x94\xA4"},
      {"a box", "\xC9\xCD\xCD\xBB\r\xBA Hi \xBA\r\xC3\xC4\xC4\xB4\r\xC8\xCD\xCD\xBC",
       "\xC9\xCD\xCD\xBB\r\xBA Hi \xBA\r\xC3\xC4\xC4\xB4\r\xC8\xCD\xCD\xBC"},
      {"shades and blocks", "\xB0\xB1\xB2\xDB\xDF\xDC \xC3\xB1\xB1", "\xB0\xB1\xB2\xDB\xDF\xDC \xC3\xB1\xB1"},
      {"coloured line drawing", "\x1b[1;34m\xC3\x1b[0m\xB3", "\x1b[1;34m\xC3\x1b[0m\xB3"},
      {"Latin-1 letters CP437 lacks are ? and their neighbours still letters", "\xC3\x98l and \xC3\x86\xC3\x98\xC3\x85",
       "?l and \x92?\x8F"},
      {"signs before U+00B0: CP437's form or ?", "\xC2\xA3 \xC2\xA5 \xC2\xAB \xC2\xA9", "\x9C \x9D \xAE ?"},
      {"signs from U+00B0 pair the down tee with drawing, and stay", "90\xC2\xB0 \xC2\xBD \xC2\xB3\xC2\xBF",
       "90\xC2\xB0 \xC2\xBD \xC2\xB3\xC2\xBF"},
      {"a sign CP437 lacks among the letters", "\xC3\x97", "?"},
      {"a combining accent after no letter", "1\xCC\x81", "1\xCC\x81"},
      {"half a letter", "caf\xC3", "caf\xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.read;
    bytes.resize(Utf8LettersToCp437(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes, c.taken);
  }
}

// Keys added for PuTTY's keyboard modes: rxvt's End, SCO's PgUp and PgDn.
TEST(DecodeKeyTest, PuttyKeyboardModes) {
  const struct {
    const char* bytes;
    uint8_t scan;
  } cases[] = {{"\x1bOw", scan::kEnd}, {"\x1b[I", scan::kPgUp}, {"\x1b[G", scan::kPgDn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(Decode(c.bytes, false, &event, &used), Match::kComplete);
    EXPECT_EQ(event.key, Key::Extended(c.scan));
  }
}

TEST(AltLetterScanCodeTest, FullTable) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const uint8_t codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                           33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(AltLetterScanCode(static_cast<uint8_t>(letters[i])), codes[i]) << letters[i];
    EXPECT_EQ(AltLetterScanCode(static_cast<uint8_t>(letters[i] - 'A' + 'a')), codes[i]) << letters[i];
  }
  EXPECT_EQ(AltLetterScanCode('1'), 0);
  EXPECT_EQ(AltLetterScanCode('['), 0);
  EXPECT_EQ(AltLetterScanCode(0xE4), 0);
}

// Every input, cut at every point, decodes without reading out of bounds
// and always makes progress.
TEST(DecodeKeyTest, NeverStallsOnAnyByteString) {
  const std::string noise = "\x1b[<35;1\x1b\x1bO5\xe2\x94\x80\x1b[[Zq\x1b[M\x01\x02\x1b[1;5D\xff\x1b[99;99;99R\x1bO";
  for (int utf8 = 0; utf8 < 2; ++utf8) {
    for (size_t start = 0; start < noise.size(); ++start) {
      std::string rest = noise.substr(start);
      while (!rest.empty()) {
        KeyEvent event;
        size_t used = 0;
        Match m = Decode(rest, utf8 != 0, &event, &used);
        if (m == Match::kPartial) m = DecodeTimeout(rest, utf8 != 0, &event, &used);
        ASSERT_NE(m, Match::kPartial);
        ASSERT_GE(used, 1u);
        ASSERT_LE(used, rest.size());
        rest.erase(0, used);
      }
    }
  }
}

}  // namespace
}  // namespace tkw::term
