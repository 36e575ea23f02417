#include "term/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tkw::term {
namespace {

// What each byte looks like on the PC's text screen.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20..0x7E are ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct ReverseEntry {
  char32_t code_point;
  uint8_t byte;
};

// Characters that fonts and keyboards offer for the same CP437 glyph.
constexpr std::array<ReverseEntry, 8> kLookAlikes = {{
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2205, 0xED},  // empty set for phi
    {0x03D5, 0xED},  // phi symbol
    {0x2208, 0xEE},  // element of for epsilon
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x00A6, 0xB3},  // broken bar for the vertical line
}};

// Sorted by code point for a binary search. No look-alike is itself a
// glyph, so every code point above 0x7F appears once.
constexpr auto kReverse = [] {
  std::array<ReverseEntry, 256 + kLookAlikes.size()> table{};
  size_t n = 0;
  for (size_t b = 0; b < 256; ++b) table[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
  for (const auto& e : kLookAlikes) table[n++] = e;
  std::sort(table.begin(), table.end(), [](const ReverseEntry& a, const ReverseEntry& b) {
    return a.code_point != b.code_point ? a.code_point < b.code_point : a.byte < b.byte;
  });
  return table;
}();

// Byte 0x00 shows as a blank, and so does 0x20; the space wins.
bool Lookup(char32_t code_point, uint8_t* byte) {
  if (code_point < 0x80) {
    *byte = static_cast<uint8_t>(code_point);
    return true;
  }
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), code_point,
                             [](const ReverseEntry& e, char32_t cp) { return e.code_point < cp; });
  if (it == kReverse.end() || it->code_point != code_point) return false;
  *byte = it->byte;
  return true;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

char32_t Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

bool IsStreamControl(uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x1B:
      return true;
    default:
      return false;
  }
}

bool UnicodeToCp437(char32_t code_point, uint8_t* byte) {
  uint8_t b = 0;
  if (!Lookup(code_point, &b)) return false;
  // A glyph of a control byte would turn into a command key.
  if (code_point >= 0x80 && (b < 0x20 || b == 0x7F)) return false;
  *byte = b;
  return true;
}

bool UnicodeGlyphToCp437(char32_t code_point, uint8_t* byte) {
  // The control bytes themselves are not glyphs.
  if (code_point < 0x20 || code_point == 0x7F) return false;
  return Lookup(code_point, byte);
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Utf8Result DecodeUtf8(const uint8_t* data, size_t len, char32_t* code_point, size_t* used) {
  if (len == 0) {
    *used = 0;
    return Utf8Result::kPartial;
  }
  const uint8_t lead = data[0];
  size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    *code_point = lead;
    *used = 1;
    return Utf8Result::kComplete;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    *used = 1;
    return Utf8Result::kInvalid;
  }
  for (size_t i = 1; i < need; ++i) {
    if (i >= len) {
      *used = len;
      return Utf8Result::kPartial;
    }
    if (!IsContinuation(data[i])) {
      // The byte that broke the character starts the next one.
      *used = i;
      return Utf8Result::kInvalid;
    }
    cp = (cp << 6) | (data[i] & 0x3F);
    // Reject overlong and out-of-range forms as early as the second byte
    // tells, so a partial answer never promises a character that cannot be.
    if (i == 1) {
      if ((lead == 0xE0 && data[1] < 0xA0) || (lead == 0xED && data[1] >= 0xA0) ||
          (lead == 0xF0 && data[1] < 0x90) || (lead == 0xF4 && data[1] >= 0x90)) {
        *used = 2;
        return Utf8Result::kInvalid;
      }
    }
  }
  *used = need;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8Result::kInvalid;
  *code_point = cp;
  return Utf8Result::kComplete;
}

std::string Cp437GlyphsToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(kGlyphs[static_cast<uint8_t>(c)], &out);
  return out;
}

void Cp437ToUtf8Stream::Text(uint8_t byte, std::string* out) {
  if (byte == 0x1B) {
    out->push_back(static_cast<char>(byte));
    state_ = State::kEscape;
  } else if (IsStreamControl(byte)) {
    out->push_back(static_cast<char>(byte));
  } else {
    AppendUtf8(kGlyphs[byte], out);
  }
}

void Cp437ToUtf8Stream::Convert(const uint8_t* data, size_t len, std::string* out) {
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = data[i];
    const char c = static_cast<char>(b);
    switch (state_) {
      case State::kText:
        if (b == 0x0C && form_feed_passes_) {
          out->push_back(c);
        } else {
          Text(b, out);
        }
        break;
      case State::kStringEscape:
        if (b == '\\') {
          out->push_back(c);
          state_ = State::kText;
          break;
        }
        // An ESC inside a string ends it and starts a new sequence.
        state_ = State::kEscape;
        [[fallthrough]];
      case State::kEscape:
        if (b == '[') {
          out->push_back(c);
          state_ = State::kCsi;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
          out->push_back(c);
          state_ = State::kString;
        } else if (b >= 0x20 && b <= 0x2F) {
          out->push_back(c);
          state_ = State::kEscapeIntermediate;
        } else if (b >= 0x30 && b <= 0x7E) {
          out->push_back(c);
          state_ = State::kText;
        } else if (b == 0x1B) {
          out->push_back(c);
        } else {
          // Not an escape sequence after all: the byte is text again.
          state_ = State::kText;
          Text(b, out);
        }
        break;
      case State::kEscapeIntermediate:
        if (b >= 0x20 && b <= 0x7E) {
          out->push_back(c);
          if (b >= 0x30) state_ = State::kText;
        } else {
          state_ = State::kText;
          Text(b, out);
        }
        break;
      case State::kCsi:
        if (b >= 0x20 && b <= 0x3F) {
          out->push_back(c);
        } else if (b >= 0x40 && b <= 0x7E) {
          out->push_back(c);
          state_ = State::kText;
        } else if (b == 0x1B) {
          out->push_back(c);
          state_ = State::kEscape;
        } else if (b < 0x20) {
          // The terminal acts on a control byte inside a sequence and goes
          // on with the sequence, except CAN and SUB, which cancel it.
          out->push_back(c);
          if (b == 0x18 || b == 0x1A) state_ = State::kText;
        } else {
          state_ = State::kText;
          Text(b, out);
        }
        break;
      case State::kString:
        out->push_back(c);
        if (b == 0x07) {
          state_ = State::kText;
        } else if (b == 0x1B) {
          state_ = State::kStringEscape;
        } else if (b == 0x18 || b == 0x1A) {
          state_ = State::kText;
        }
        break;
    }
  }
}

void Utf8ToCp437Stream::Convert(const uint8_t* data, size_t len, std::string* out) {
  size_t i = 0;
  // Finish a character begun in an earlier call.
  while (pending_length_ > 0 && i < len) {
    pending_[pending_length_++] = data[i++];
    char32_t cp = 0;
    size_t used = 0;
    const Utf8Result r = DecodeUtf8(pending_, pending_length_, &cp, &used);
    if (r == Utf8Result::kPartial) continue;
    uint8_t byte = 0;
    if (r == Utf8Result::kComplete && UnicodeToCp437(cp, &byte)) out->push_back(static_cast<char>(byte));
    // Bytes behind the dropped part belong to what follows: hand them back.
    const size_t rest = pending_length_ - used;
    pending_length_ = 0;
    i -= rest;
  }
  while (i < len) {
    char32_t cp = 0;
    size_t used = 0;
    const Utf8Result r = DecodeUtf8(data + i, len - i, &cp, &used);
    if (r == Utf8Result::kPartial) {
      std::copy(data + i, data + len, pending_);
      pending_length_ = len - i;
      return;
    }
    uint8_t byte = 0;
    if (r == Utf8Result::kComplete && UnicodeToCp437(cp, &byte)) out->push_back(static_cast<char>(byte));
    i += used;
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  Cp437ToUtf8Stream stream;
  std::string out;
  stream.Convert(cp437, &out);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  Utf8ToCp437Stream stream;
  std::string out;
  stream.Convert(utf8, &out);
  return out;
}

bool IsCp437Letter(uint8_t byte) { return (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5) || byte == 0xE1; }

}  // namespace tkw::term
