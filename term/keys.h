// Keys as the rest of the system knows them: the PC keyboard codes of the
// DOS design. A plain key is its CP437 byte; an extended key is the byte 0
// followed by its scan code. Terminals send escape sequences instead, and
// DecodeKey turns those back into these codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tkw::term {

// Scan codes of the extended keys the programs use.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kAltE = 18;
inline constexpr uint8_t kAltI = 23;
inline constexpr uint8_t kAltD = 32;
inline constexpr uint8_t kAltH = 35;
inline constexpr uint8_t kAltL = 38;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;

// The rest of the PC keyboard's extended keys, so a modified key arrives as
// what a PC would have given rather than as a plain key or nothing.
inline constexpr uint8_t kShiftF1 = 84;  // Shift-F1..F10 are 84..93
inline constexpr uint8_t kCtrlF1 = 94;   // Ctrl-F1..F10 are 94..103
inline constexpr uint8_t kAltF1 = 104;   // Alt-F1..F10 are 104..113
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kCtrlPgUp = 132;
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
inline constexpr uint8_t kShiftF11 = 135;
inline constexpr uint8_t kShiftF12 = 136;
inline constexpr uint8_t kCtrlF11 = 137;
inline constexpr uint8_t kCtrlF12 = 138;
inline constexpr uint8_t kAltF11 = 139;
inline constexpr uint8_t kAltF12 = 140;
inline constexpr uint8_t kCtrlUp = 141;
inline constexpr uint8_t kCtrlDown = 145;
inline constexpr uint8_t kCtrlIns = 146;
inline constexpr uint8_t kCtrlDel = 147;
}  // namespace scan

// The longest escape sequence the decoder waits for. A longer run without a
// final byte is garbage and is dropped, so a stuck sender cannot make a
// reader buffer without end.
inline constexpr size_t kMaxSequenceLength = 64;

// mouse_button of a move with no button held.
inline constexpr uint8_t kMouseNoButton = 3;

// Scan code of Alt plus a letter ('a'..'z' or 'A'..'Z'); 0 for anything else.
uint8_t AltLetterScanCode(uint8_t letter);

// One key, as it travels from the reader to whoever acts on it: a CP437
// byte, or an extended key's scan code. The two are apart by kind, never
// by number (the Down key's scan code is the letter P), and a value with
// neither is no key, an empty slot of a key table.
class Key {
 public:
  // The values Index gives: a byte, 256 and a scan code, or kNone.
  static constexpr uint16_t kNone = 512;
  static constexpr uint16_t kCount = 512;

  constexpr Key() = default;
  static constexpr Key Char(uint8_t byte) { return Key(byte); }
  static constexpr Key Extended(uint8_t scan_code) { return Key(static_cast<uint16_t>(256 + scan_code)); }
  // The key a key string of the hot-key tables spells: one byte, or the
  // byte 0 and a scan code. Anything else (empty, a lone 0, longer) is no
  // key, so a slot with such a string never matches.
  static constexpr Key OfKeyString(std::string_view text) {
    if (text.size() == 1 && text[0] != '\0') return Char(static_cast<uint8_t>(text[0]));
    if (text.size() == 2 && text[0] == '\0') return Extended(static_cast<uint8_t>(text[1]));
    return Key();
  }

  constexpr bool none() const { return value_ == kNone; }
  // A CP437 byte (neither an extended key nor no key).
  constexpr bool plain() const { return value_ < 256; }
  constexpr bool extended() const { return value_ >= 256 && value_ != kNone; }
  // The byte, or the scan code; 0 for no key.
  constexpr uint8_t code() const { return none() ? 0 : static_cast<uint8_t>(value_ & 0xFF); }
  // This key is the byte typed (never an extended key of that scan code).
  constexpr bool Is(uint8_t byte) const { return value_ == byte; }
  // 0..kCount-1 for a key, kNone for none: a key table's index.
  constexpr uint16_t Index() const { return value_; }

  friend constexpr bool operator==(Key a, Key b) = default;

 private:
  explicit constexpr Key(uint16_t value) : value_(value) {}
  uint16_t value_ = kNone;
};

// What the decoder reads from a terminal: a key, or one of the reports a
// terminal sends, which are no keys.
enum class EventKind : uint8_t {
  kKey,           // key is the key pressed
  kMouseReport,   // a mouse report: see the mouse fields
  kCursorReport,  // an answer to ESC [6n: row and column hold the cursor's
                  // place (DecodeOptions::cursor_reports)
};

enum class MouseAction : uint8_t { kPress, kRelease, kWheelUp, kWheelDown, kMove };

struct KeyEvent {
  EventKind what = EventKind::kKey;
  // The key pressed; no key for a report.
  Key key;
  // Mouse reports only (SGR mode): button 0 left, 1 middle, 2 right
  // (kMouseNoButton for a move with no button held).
  MouseAction mouse_action = MouseAction::kPress;
  uint8_t mouse_button = 0;
  // The 1-based cell of a mouse report, or the cursor's place of a cursor
  // report.
  uint16_t column = 0;
  uint16_t row = 0;

  // The event of a key pressed.
  static constexpr KeyEvent Of(Key key) { return KeyEvent{.key = key}; }
};

enum class Match : uint8_t {
  kComplete,  // a key was decoded from the first *used bytes
  kPartial,   // the bytes are the start of a sequence: wait for more (or for
              // the ESC time-out, after which a lone ESC is the key 27)
  kNoMatch,   // an unknown sequence: the first *used bytes are to be dropped
};

// How the bytes of one terminal are read.
struct DecodeOptions {
  // The terminal sends UTF-8: a multi-byte character is decoded to its
  // CP437 byte, a letter and the combining accents behind it to the one
  // accented letter; a character with no CP437 form is a '?', so whoever
  // typed it sees that it did not take.
  bool utf8 = false;
  // ESC and a byte that begins no sequence: Alt plus that letter, as a
  // keyboard at this machine means it. Off for a caller's line, where the
  // Alt keys are no commands and the ESC came from an Esc press or a cut
  // sequence: the ESC is dropped and the byte is the key typed.
  bool alt_letters = true;
  // ESC [ row ; column R is a cursor position report (EventKind::kCursorReport)
  // rather than a key (it has the form of xterm's Shift-F3 on row 1). On
  // only while an answer to a position request may come.
  bool cursor_reports = false;
  // NUL (Ctrl-Space; Ctrl-@) is the key 0. Off, it is dropped, as a reader
  // that hands out extended keys as 0 and a scan code must have it.
  bool nul_key = false;
  // NUL and the byte after it are the extended key of that scan code, as
  // ANSI-BBS terminals send the PC's keys in their Doorway mode (NUL H is
  // Up, NUL ; is F1). A NUL that nothing follows is no key. Wins over
  // nul_key.
  bool doorway = false;
  // DEL (127) is the Delete key, as terminals that send 8 for Backspace
  // mean it (ANSI-BBS terminals). Off, DEL is Backspace (8), as xterm,
  // PuTTY and the Linux console mean it.
  bool del_is_delete = false;
  // A line read as CP437 (utf8 off) that may carry UTF-8 letters anyway:
  // a BBS that converts the door's output for a UTF-8 caller but passes the
  // caller's typing through. The reader converts what arrives, see
  // Utf8LettersToCp437.
  bool utf8_letters = false;
};

// The bytes of one read from a CP437 line, with the UTF-8 letters in it
// turned into their CP437 bytes, in place; returns the new length. Only a
// run of bytes from 128 up that is whole within the read (ASCII or the
// read's ends on both sides) and is UTF-8 through and through is turned:
// a two-byte character only when it is one of Latin-1's letters (À to ÿ)
// or its signs from U+00A0 to U+00AF (£, ¥, «), turned to CP437's form or
// '?' when CP437 has none, a letter CP437 has from elsewhere (ß's kin), or
// a combining accent that joins the ASCII letter before it into one;
// a longer character to its CP437 form, or '?' when CP437 has none. Every
// other run stays byte for byte: CP437 line drawing, shades and letters
// as a CP437 terminal types or pastes them (a run of line drawing is no
// UTF-8, its bytes from 0xC0 up being no continuation bytes). The limit:
// the one CP437 byte that leads such letters is the tee, 0xC3, and a tee
// alone before one of the verticals, corners or shades its second byte
// would be (├┤, ├║, ├▒, as a run by itself) reads as that letter; and a
// letter split between two reads stays as its two CP437 characters.
size_t Utf8LettersToCp437(uint8_t* data, size_t len);

// Decodes the first key at the start of data[0..len). len == 0 gives kPartial.
// DEL (127) is Backspace (8) unless del_is_delete. Pure: no state, no I/O.
Match DecodeKey(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key, size_t* used);
inline Match DecodeKey(const uint8_t* data, size_t len, bool utf8, KeyEvent* key, size_t* used) {
  return DecodeKey(data, len, DecodeOptions{.utf8 = utf8}, key, used);
}

// After the ESC time-out: what a pending partial sequence stands for. A lone
// ESC is the key 27; ESC plus a letter is Alt plus that letter (or, without
// alt_letters, the letter after a dropped ESC). Returns kComplete with the
// key, or kNoMatch when the bytes mean nothing complete.
Match DecodeKeyAtTimeout(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key,
                         size_t* used);
inline Match DecodeKeyAtTimeout(const uint8_t* data, size_t len, bool utf8, KeyEvent* key, size_t* used) {
  return DecodeKeyAtTimeout(data, len, DecodeOptions{.utf8 = utf8}, key, used);
}

}  // namespace tkw::term
