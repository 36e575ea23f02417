#include "term/keys.h"

#include <array>
#include <vector>

#include "term/cp437.h"

// Terminals send the PC's extended keys as escape sequences, and not all of
// them the same ones. The forms decoded here:
//   CSI (ESC [) : cursor keys A-D, Home/End H/F (xterm), n~ for the editing
//                 and function keys (VT220, xterm, screen, tmux, rxvt 7~/8~),
//                 ;m modifiers (ESC [1;5D is Ctrl-Left), rxvt's ^ $ @ finals,
//                 Shift-Tab Z, Linux console F1-F5 ESC [[A..E, mouse reports
//                 (SGR ESC [<b;x;yM/m and the old ESC [M b x y).
//                 ANSI-BBS terminals' End K, PgUp V, PgDn U and Ins @
//                 (ESC [K, never an erase here: this is input).
//               SCO's PgUp I and PgDn G (PuTTY's "SCO" function keys).
//   SS3 (ESC O) : application cursor keys, F1-F4 (OP..OS), rxvt's Ctrl
//                 cursor keys Oa-Od, rxvt's End Ow, and the application
//                 keypad's other keys.
//   ESC letter  : Alt plus the letter (the local keyboard only).
//   NUL code    : the PC's extended key of that scan code, as ANSI-BBS
//                 terminals send it in their Doorway mode (an option).
// Anything else that parses as a sequence is dropped whole, so stray reports
// and keys we do not know never reach the programs as typed characters.

namespace tkw::term {
namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of Alt plus 'A'..'Z' on the PC keyboard.
constexpr std::array<uint8_t, 26> kAltLetters = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

enum class Base : uint8_t { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };

struct ModifiedCodes {
  uint8_t plain, shift, ctrl, alt;
};

// What the PC keyboard gives for a key alone and with Shift, Ctrl or Alt.
constexpr std::array<ModifiedCodes, 10> kEditingKeys = {{
    {72, 72, 141, 152},   // Up
    {80, 80, 145, 160},   // Down
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {71, 71, 119, 151},   // Home
    {79, 79, 117, 159},   // End
    {73, 73, 132, 153},   // PgUp
    {81, 81, 118, 161},   // PgDn
    {82, 82, 146, 162},   // Ins
    {83, 83, 147, 163},   // Del
}};

// Modifier bits of the xterm ";m" parameter (m - 1).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

uint8_t CodeFor(Base base, int function_index, int modifiers) {
  ModifiedCodes codes{};
  if (base == Base::kF1) {
    if (function_index < 10) {
      const auto i = static_cast<uint8_t>(function_index);
      codes = {static_cast<uint8_t>(scan::kF1 + i), static_cast<uint8_t>(scan::kShiftF1 + i),
               static_cast<uint8_t>(scan::kCtrlF1 + i), static_cast<uint8_t>(scan::kAltF1 + i)};
    } else if (function_index == 10) {
      codes = {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11};
    } else {
      codes = {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12};
    }
  } else {
    codes = kEditingKeys[static_cast<size_t>(base)];
  }
  if (modifiers & kModCtrl) return codes.ctrl;
  if (modifiers & kModAlt) return codes.alt;
  if (modifiers & kModShift) return codes.shift;
  return codes.plain;
}

// A key read whole from the first n bytes.
Match Complete(Key key, size_t n, KeyEvent* event, size_t* used) {
  *event = KeyEvent::Of(key);
  *used = n;
  return Match::kComplete;
}

Match Char(uint8_t code, size_t n, KeyEvent* key, size_t* used) { return Complete(Key::Char(code), n, key, used); }

Match Extended(uint8_t code, size_t n, KeyEvent* key, size_t* used) {
  return Complete(Key::Extended(code), n, key, used);
}

Match Drop(size_t n, size_t* used) {
  *used = n;
  return Match::kNoMatch;
}

Match Key(Base base, int function_index, int modifiers, size_t n, KeyEvent* key, size_t* used) {
  return Extended(CodeFor(base, function_index, modifiers), n, key, used);
}

// The final letters of the cursor keys, the same in the CSI and SS3 forms.
// rxvt's lower-case a to d are the cursor keys with a modifier that the
// form decides (Shift behind CSI, Ctrl behind SS3).
bool CursorFinal(uint8_t final, Base* base, bool* rxvt_modified) {
  static constexpr struct {
    uint8_t final;
    Base base;
  } kFinals[] = {{'A', Base::kUp},   {'B', Base::kDown}, {'C', Base::kRight},
                 {'D', Base::kLeft}, {'H', Base::kHome}, {'F', Base::kEnd}};
  for (const auto& f : kFinals) {
    if (f.final == final) {
      *base = f.base;
      *rxvt_modified = false;
      return true;
    }
  }
  if (final >= 'a' && final <= 'd') {
    *base = kFinals[final - 'a'].base;
    *rxvt_modified = true;
    return true;
  }
  return false;
}

// xterm's modifier parameter: 1 (or absent) is none, then 1 + the bits.
int ModifierBits(int parameter) { return parameter > 1 && parameter <= 16 ? parameter - 1 : 0; }

// A control sequence split into its parts.
struct Csi {
  static constexpr size_t kMaxParams = 8;
  uint8_t marker = 0;        // private marker '<' '=' '>' '?', or 0
  uint8_t intermediate = 0;  // last intermediate byte, or 0
  uint8_t final = 0;
  bool malformed = false;    // sub-parameters, too many parameters, misplaced bytes
  int params[kMaxParams] = {};
  size_t count = 0;
  size_t length = 0;  // bytes from the ESC up to and including the final byte

  int Param(size_t i, int fallback) const { return i < count && params[i] != 0 ? params[i] : fallback; }
};

// Splits ESC [ ... starting at data[0]. kComplete when the final byte is
// there; kPartial when more may come; kNoMatch (with *used) when the bytes
// stop being a sequence: the part read so far is to be dropped.
Match ScanCsi(const uint8_t* data, size_t len, Csi* csi, size_t* used) {
  constexpr int kBig = 100000;  // larger than any parameter we act on
  bool in_number = false;
  // A parameter beyond the ones kept makes the sequence malformed.
  auto start_parameter = [csi] {
    if (csi->count == Csi::kMaxParams) {
      csi->malformed = true;
    } else {
      csi->params[csi->count++] = 0;
    }
  };
  for (size_t i = 2; i < len; ++i) {
    if (i >= kMaxSequenceLength) return Drop(i, used);
    const uint8_t b = data[i];
    if (b >= '0' && b <= '9' && csi->intermediate == 0) {
      if (!in_number) {
        start_parameter();
        in_number = true;
      }
      if (csi->count > 0 && !csi->malformed) {
        int& p = csi->params[csi->count - 1];
        p = p >= kBig ? kBig : p * 10 + (b - '0');
      }
    } else if (b == ';' && csi->intermediate == 0) {
      if (!in_number) start_parameter();  // an empty parameter stands for its default
      in_number = false;
    } else if (b >= 0x3C && b <= 0x3F && i == 2) {
      csi->marker = b;
    } else if (b >= 0x3A && b <= 0x3F) {
      csi->malformed = true;  // ':' sub-parameters or a marker out of place
    } else if (b == '$' && csi->marker == 0 && csi->count == 1 && csi->intermediate == 0) {
      // rxvt ends Shift plus an editing key with '$' (ESC [3$), where the
      // grammar would see an intermediate byte.
      csi->final = b;
      csi->length = i + 1;
      return Match::kComplete;
    } else if (b >= 0x20 && b <= 0x2F) {
      csi->intermediate = b;
    } else if (b >= 0x40 && b <= 0x7E) {
      // A trailing ';' leaves one more empty parameter.
      if (i > 2 && data[i - 1] == ';' && csi->count < Csi::kMaxParams) csi->params[csi->count++] = 0;
      csi->final = b;
      csi->length = i + 1;
      return Match::kComplete;
    } else {
      // A control byte or a non-ASCII byte cannot be inside a sequence: the
      // sequence was cut off, and this byte belongs to what follows.
      return Drop(i, used);
    }
  }
  if (len >= kMaxSequenceLength) return Drop(kMaxSequenceLength, used);
  return Match::kPartial;
}

Match Mouse(MouseAction action, int button, int column, int row, size_t n, KeyEvent* key, size_t* used) {
  if (column < 1 || row < 1 || column > 0xFFFF || row > 0xFFFF) return Drop(n, used);
  *key = KeyEvent{};
  key->what = EventKind::kMouseReport;
  key->mouse_action = action;
  key->mouse_button = static_cast<uint8_t>(button);
  key->column = static_cast<uint16_t>(column);
  key->row = static_cast<uint16_t>(row);
  *used = n;
  return Match::kComplete;
}

// The button byte of a mouse report: low two bits the button (3 none),
// 32 a move, 64 the wheel; 4, 8 and 16 are modifiers, ignored here.
Match MouseReport(int b, bool release, int column, int row, size_t n, KeyEvent* key, size_t* used) {
  const int button = b & 3;
  if (b & 64) {
    if (button == 0) return Mouse(MouseAction::kWheelUp, 0, column, row, n, key, used);
    if (button == 1) return Mouse(MouseAction::kWheelDown, 0, column, row, n, key, used);
    return Drop(n, used);  // sideways wheel
  }
  if (b & 32) return Mouse(MouseAction::kMove, button, column, row, n, key, used);
  if (release || button == 3) {
    return Mouse(MouseAction::kRelease, button == 3 ? kMouseNoButton : button, column, row, n, key, used);
  }
  return Mouse(MouseAction::kPress, button, column, row, n, key, used);
}

// The number before '~' (and rxvt's '^', '$', '@') of the editing and
// function keys: the numbers first to last give the key base, function keys
// counted on from the function index of the first.
Match TildeKey(int number, int modifiers, size_t n, KeyEvent* key, size_t* used) {
  static constexpr struct {
    int first, last;
    Base base;
    int function_index;
    int shift;  // rxvt gives Shift-F3..F10 numbers of their own
  } kNumbers[] = {
      {1, 1, Base::kHome, 0, 0},         {7, 7, Base::kHome, 0, 0}, {2, 2, Base::kIns, 0, 0},
      {3, 3, Base::kDel, 0, 0},          {4, 4, Base::kEnd, 0, 0},  {8, 8, Base::kEnd, 0, 0},
      {5, 5, Base::kPgUp, 0, 0},         {6, 6, Base::kPgDn, 0, 0},
      {11, 15, Base::kF1, 0, 0},         // F1-F5
      {17, 21, Base::kF1, 5, 0},         // F6-F10
      {23, 24, Base::kF1, 10, 0},        // F11, F12
      {25, 26, Base::kF1, 2, kModShift},  // Shift-F3, F4
      {28, 29, Base::kF1, 4, kModShift},  // Shift-F5, F6
      {31, 34, Base::kF1, 6, kModShift},  // Shift-F7 to F10
  };
  for (const auto& k : kNumbers) {
    if (number >= k.first && number <= k.last) {
      return Key(k.base, k.function_index + (number - k.first), modifiers | k.shift, n, key, used);
    }
  }
  return Drop(n, used);
}

Match CursorReport(int row, int column, size_t n, KeyEvent* key, size_t* used) {
  if (row < 1 || column < 1 || row > 0xFFFF || column > 0xFFFF) return Drop(n, used);
  *key = KeyEvent{};
  key->what = EventKind::kCursorReport;
  key->row = static_cast<uint16_t>(row);
  key->column = static_cast<uint16_t>(column);
  *used = n;
  return Match::kComplete;
}

Match DecodeCsi(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key, size_t* used) {
  Csi csi;
  const Match scanned = ScanCsi(data, len, &csi, used);
  if (scanned != Match::kComplete) return scanned;
  const size_t n = csi.length;
  if (csi.malformed || csi.intermediate != 0) return Drop(n, used);

  if (csi.marker == '<') {
    if ((csi.final != 'M' && csi.final != 'm') || csi.count != 3) return Drop(n, used);
    return MouseReport(csi.params[0], csi.final == 'm', csi.params[1], csi.params[2], n, key, used);
  }
  if (csi.marker != 0) return Drop(n, used);  // replies to queries, not keys
  if (options.cursor_reports && csi.final == 'R' && csi.count == 2) {
    return CursorReport(csi.Param(0, 1), csi.Param(1, 1), n, key, used);
  }

  if (csi.count == 0 && csi.final == '[') {
    // Linux console F1-F5: ESC [ [ A..E.
    if (len < 4) return Match::kPartial;
    if (data[3] >= 'A' && data[3] <= 'E') return Key(Base::kF1, data[3] - 'A', 0, 4, key, used);
    return Drop(3, used);
  }
  if (csi.count == 0 && csi.final == 'M') {
    // The old mouse report: three bytes of 32 + value follow.
    if (len < 6) return Match::kPartial;
    if (data[3] < 32 || data[4] < 33 || data[5] < 33) return Drop(3, used);
    return MouseReport(data[3] - 32, false, data[4] - 32, data[5] - 32, 6, key, used);
  }

  // ESC [1;5D, and ESC [5D as some older terminals send it.
  const int modifier = ModifierBits(csi.count >= 2 ? csi.Param(1, 1) : csi.Param(0, 1));
  Base cursor = Base::kUp;
  bool rxvt_modified = false;
  if (CursorFinal(csi.final, &cursor, &rxvt_modified)) {
    return Key(cursor, 0, rxvt_modified ? kModShift : modifier, n, key, used);
  }
  switch (csi.final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // ESC [24;80R is a cursor position report, not Shift-F3.
      if (csi.count >= 2 && csi.Param(0, 1) != 1) return Drop(n, used);
      return Key(Base::kF1, csi.final - 'P', modifier, n, key, used);
    case 'Z':
      return Extended(scan::kShiftTab, n, key, used);
    case 'K':
      return csi.count == 0 ? Key(Base::kEnd, 0, 0, n, key, used) : Drop(n, used);
    case 'V':
      return csi.count == 0 ? Key(Base::kPgUp, 0, 0, n, key, used) : Drop(n, used);
    case 'U':
    case 'G':
      return csi.count == 0 ? Key(Base::kPgDn, 0, 0, n, key, used) : Drop(n, used);
    case 'I':
      return csi.count == 0 ? Key(Base::kPgUp, 0, 0, n, key, used) : Drop(n, used);
    case '~':
      return TildeKey(csi.Param(0, 0), ModifierBits(csi.Param(1, 1)), n, key, used);
    case '^':
      return TildeKey(csi.Param(0, 0), kModCtrl, n, key, used);
    case '$':
      return TildeKey(csi.Param(0, 0), kModShift, n, key, used);
    case '@':
      if (csi.count == 0) return Key(Base::kIns, 0, 0, n, key, used);
      return TildeKey(csi.Param(0, 0), kModCtrl | kModShift, n, key, used);
    default:
      return Drop(n, used);
  }
}

Match DecodeSs3(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key, size_t* used) {
  // data[0..1] is ESC O. Some terminals put a modifier digit between.
  size_t i = 2;
  int modifier_parameter = 0;
  while (i < len && data[i] >= '0' && data[i] <= '9') {
    if (modifier_parameter < 1000) modifier_parameter = modifier_parameter * 10 + (data[i] - '0');
    ++i;
    if (i >= kMaxSequenceLength) return Drop(i, used);
  }
  if (i == len) return Match::kPartial;
  const uint8_t f = data[i];
  if (i == 2 && (f < 0x30 || f > 0x7E)) {
    // ESC O and then something that cannot end a sequence: Alt-O typed,
    // or on a caller's line a stray ESC before the letter.
    if (!options.alt_letters) return Drop(1, used);
    return Extended(AltLetterScanCode('O'), 2, key, used);
  }
  if (f < 0x40 || f > 0x7E) return Drop(i, used);
  const size_t n = i + 1;
  const int modifier = ModifierBits(modifier_parameter);
  Base cursor = Base::kUp;
  bool rxvt_modified = false;
  if (CursorFinal(f, &cursor, &rxvt_modified)) {
    return Key(cursor, 0, rxvt_modified ? kModCtrl : modifier, n, key, used);
  }
  switch (f) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Key(Base::kF1, f - 'P', modifier, n, key, used);
    // The keypad in application mode gives back its plain characters.
    case 'M':
      return Char(13, n, key, used);
    case 'I':
      return Char(9, n, key, used);
    case 'X':
      return Char('=', n, key, used);
    // rxvt's End. The programs never switch a keypad into application
    // mode, so this is not the keypad's 7.
    case 'w':
      return Key(Base::kEnd, 0, modifier, n, key, used);
    default:
      if (f >= 'j' && f <= 'y') return Char(static_cast<uint8_t>("*+,-./0123456789"[f - 'j']), n, key, used);
      return Drop(n, used);
  }
}

Match DecodeEscape(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key, size_t* used) {
  if (len < 2) return Match::kPartial;
  const uint8_t second = data[1];
  if (second == '[') return DecodeCsi(data, len, options, key, used);
  if (second == 'O') return DecodeSs3(data, len, options, key, used);
  // A caller cannot mean Alt: the ESC was an Esc press run together with
  // the next key, or what is left of a sequence. The byte after it is
  // what was typed.
  if (!options.alt_letters) return Drop(1, used);
  const uint8_t alt = AltLetterScanCode(second);
  if (alt != 0) return Extended(alt, 2, key, used);
  // ESC ESC, or ESC before anything else: the Esc key, then what follows.
  return Char(kEsc, 1, key, used);
}

bool IsCombiningMark(char32_t cp) { return cp >= 0x300 && cp <= 0x36F; }

// A letter and a combining accent as the one precomposed letter, for the
// accents that the letters of CP437 carry.
bool Compose(char32_t base, char32_t mark, char32_t* composed) {
  static constexpr struct {
    char32_t mark;
    const char* bases;
    char32_t forms[12];
  } kMarks[] = {
      {0x300, "AEIOUaeiou", {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9}},
      {0x301, "AEIOUYaeiouy", {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD}},
      {0x302, "AEIOUaeiou", {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB}},
      {0x303, "ANOano", {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5}},
      {0x308, "AEIOUaeiouy", {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF}},
      {0x30A, "Aa", {0xC5, 0xE5}},
      {0x327, "Cc", {0xC7, 0xE7}},
  };
  for (const auto& m : kMarks) {
    if (m.mark != mark) continue;
    for (size_t i = 0; m.bases[i] != '\0'; ++i) {
      if (static_cast<char32_t>(static_cast<uint8_t>(m.bases[i])) == base) {
        *composed = m.forms[i];
        return true;
      }
    }
  }
  return false;
}

bool IsAsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// One character of a UTF-8 terminal, with the combining accent that may
// follow it; data[0] is printable ASCII or starts a multi-byte form.
Match DecodeUtf8Key(const uint8_t* data, size_t len, KeyEvent* key, size_t* used) {
  char32_t cp = data[0];
  size_t n = 1;
  if (data[0] >= 0x80) {
    switch (DecodeUtf8(data, len, &cp, &n)) {
      case Utf8Result::kPartial:
        *used = 0;
        return Match::kPartial;
      case Utf8Result::kInvalid:
        return Drop(n, used);
      case Utf8Result::kComplete:
        break;
    }
  }
  // Some systems send an accented letter as the letter and a combining
  // accent. The two are one character; a mark left alone is one too.
  if (IsCombiningMark(cp)) return Char('?', n, key, used);
  if ((cp < 0x80 && IsAsciiLetter(static_cast<uint8_t>(cp))) && n < len) {
    char32_t mark = 0;
    size_t m = 0;
    const Utf8Result next = DecodeUtf8(data + n, len - n, &mark, &m);
    // The first byte of every combining mark is 0xCC or 0xCD: only then is
    // it worth waiting for the rest.
    if (next == Utf8Result::kPartial && (data[n] == 0xCC || data[n] == 0xCD)) {
      *used = 0;
      return Match::kPartial;
    }
    char32_t composed = 0;
    if (next == Utf8Result::kComplete && IsCombiningMark(mark) && Compose(cp, mark, &composed)) {
      cp = composed;
      n += m;
    }
  }
  if (cp < 0x80) return Char(static_cast<uint8_t>(cp), n, key, used);
  uint8_t byte = 0;
  if (!UnicodeToCp437(cp, &byte)) byte = '?';
  return Char(byte, n, key, used);
}

// What the run data[0..len) of bytes from 128 up stands for as typed
// UTF-8; false when it is to stay as it is. before: the byte before the
// run (0 at the start of the read), which a combining accent may join.
// *joins: the first character joins that byte.
bool Utf8RunAsCp437(const uint8_t* data, size_t len, uint8_t before, uint8_t* out, size_t* out_len, bool* joins) {
  *out_len = 0;
  *joins = false;
  for (size_t k = 0; k < len;) {
    char32_t cp = 0;
    size_t n = 0;
    if (DecodeUtf8(data + k, len - k, &cp, &n) != Utf8Result::kComplete) return false;
    uint8_t byte = '?';
    const bool known = UnicodeToCp437(cp, &byte);
    if (n == 2) {
      char32_t composed = 0;
      if (IsCombiningMark(cp)) {
        if (k != 0 || !IsAsciiLetter(before) || !Compose(before, cp, &composed) || !UnicodeToCp437(composed, &byte)) {
          return false;
        }
        *joins = true;
      } else if (cp >= 0xC0 || (cp >= 0xA0 && cp < 0xB0)) {
        // Latin-1's letters (lead byte 0xC3, the tee, which already leads
        // the letters CP437 has) and its signs up to U+00AF (lead 0xC2,
        // the down tee, before bytes that are letters and punctuation in
        // CP437, never line drawing): CP437's form, or '?' for one it
        // lacks (Ø, ×, ©), so the letters beside it are not lost with it.
      } else if (!known || !IsCp437Letter(byte)) {
        // The rest of 0xC2's range (°, ±, ½) pairs the down tee with the
        // shades, verticals and corners that stand beside it in line
        // drawing; the other lead bytes are line drawing too.
        return false;
      }
    } else if (!known) {
      byte = '?';
    }
    out[(*out_len)++] = byte;
    k += n;
  }
  return true;
}

}  // namespace

size_t Utf8LettersToCp437(uint8_t* data, size_t len) {
  size_t out = 0;
  size_t i = 0;
  while (i < len) {
    if (data[i] < 0x80) {
      data[out++] = data[i++];
      continue;
    }
    size_t end = i;
    while (end < len && data[end] >= 0x80) ++end;
    // Every character of a run is two bytes or more: what it stands for
    // fits where it was, and is written behind what is still to be read.
    std::vector<uint8_t> converted(end - i);
    size_t n = 0;
    bool joins = false;
    const uint8_t before = out > 0 ? data[out - 1] : 0;
    if (Utf8RunAsCp437(data + i, end - i, before, converted.data(), &n, &joins)) {
      if (joins) --out;
      for (size_t k = 0; k < n; ++k) data[out++] = converted[k];
    } else {
      for (size_t k = i; k < end; ++k) data[out++] = data[k];
    }
    i = end;
  }
  return out;
}

uint8_t AltLetterScanCode(uint8_t letter) {
  if (letter >= 'a' && letter <= 'z') return kAltLetters[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kAltLetters[letter - 'A'];
  return 0;
}

Match DecodeKey(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key, size_t* used) {
  *used = 0;
  if (len == 0) return Match::kPartial;
  const uint8_t b = data[0];
  if (b == kEsc) return DecodeEscape(data, len, options, key, used);
  if (b == 0) {
    if (options.doorway) {
      // Doorway: the scan code follows. NUL NUL is a NUL whose scan code
      // never came, then what the second one begins.
      if (len < 2) return Match::kPartial;
      return data[1] == 0 ? Drop(1, used) : Extended(data[1], 2, key, used);
    }
    // NUL (Ctrl-Space) would read as the first half of an extended key to
    // a reader that hands those out as 0 and a scan code.
    return options.nul_key ? Char(0, 1, key, used) : Drop(1, used);
  }
  // The Backspace key of xterm, rxvt and the Linux console sends DEL; on a
  // PC it is 8, which is what the editor and the forms erase with. Their
  // Delete key arrives as its own sequence, so nothing is lost. ANSI-BBS
  // terminals send 8 for Backspace and DEL for Delete.
  if (b == 0x7F) return options.del_is_delete ? Extended(scan::kDel, 1, key, used) : Char(8, 1, key, used);
  if (!options.utf8 || b < 0x20) return Char(b, 1, key, used);
  return DecodeUtf8Key(data, len, key, used);
}

Match DecodeKeyAtTimeout(const uint8_t* data, size_t len, const DecodeOptions& options, KeyEvent* key,
                         size_t* used) {
  const Match m = DecodeKey(data, len, options, key, used);
  if (m != Match::kPartial) return m;
  *used = 0;
  if (len == 0) return Match::kNoMatch;
  // A Doorway NUL whose scan code never came: nothing was typed.
  if (data[0] == 0) return Drop(1, used);
  if (data[0] != kEsc) {
    // A character whose combining accent never came is the character
    // alone; half a UTF-8 character is nothing.
    char32_t cp = 0;
    size_t n = 0;
    if (data[0] < 0x80) return DecodeKey(data, 1, options, key, used);
    if (DecodeUtf8(data, len, &cp, &n) == Utf8Result::kComplete && n < len) {
      return DecodeKey(data, n, options, key, used);
    }
    return Drop(len, used);
  }
  if (len == 1) return Char(kEsc, 1, key, used);
  // ESC O and ESC [ alone: on a caller's line a stray ESC before the
  // letter typed; at the keyboard Alt-O, and the Esc key and a '['.
  if (len == 2 && (data[1] == 'O' || data[1] == '[') && !options.alt_letters) return Drop(1, used);
  if (len == 2 && data[1] == 'O') return Extended(AltLetterScanCode('O'), 2, key, used);
  // A longer half sequence was cut off.
  if (len == 2 && data[1] == '[') return Char(kEsc, 1, key, used);
  return Drop(len, used);
}

}  // namespace tkw::term
