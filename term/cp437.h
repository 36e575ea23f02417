// Code page 437 and Unicode. All text inside the system is CP437, as on the
// PC; a UTF-8 terminal gets each byte as its Unicode character and sends
// typed characters back as UTF-8, which turn into CP437 again here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tkw::term {

// The character a CP437 byte shows on a PC screen when written straight into
// video memory: every byte is a glyph (0x00 a blank, 0x01 the smiling face,
// 0x1B the left arrow, 0x7F the house). Used for cell-model rendering.
char32_t Cp437Glyph(uint8_t byte);

// True for the bytes that a terminal acts on when they arrive in a byte
// stream: NUL, BEL, BS, TAB, LF, CR and ESC. These pass through a stream
// unchanged; every other byte is shown as its glyph, as the PC console did.
bool IsStreamControl(uint8_t byte);

// The CP437 byte for a typed character: ASCII as itself, otherwise one of
// the characters of the upper half (0x80..0xFF), with the usual look-alikes
// (Greek beta for sharp s, Greek mu for micro, ...). The glyphs of the
// control bytes are not typed characters: a typed smiling face must not
// become Ctrl-A. Returns false when the character has no CP437 form.
bool UnicodeToCp437(char32_t code_point, uint8_t* byte);

// Like UnicodeToCp437, but also takes the glyphs of 0x01..0x1F and 0x7F, for
// text that was written as glyphs (a screen dump, a file drawn in UTF-8).
bool UnicodeGlyphToCp437(char32_t code_point, uint8_t* byte);

// True for the letters of CP437's upper half: the accented letters 0x80 to
// 0x9A and 0xA0 to 0xA5 (with æ, Æ, ÿ, ñ and Ñ), and ß (0xE1). Not the line
// drawing, the blocks, the Greek and the other symbols.
bool IsCp437Letter(uint8_t byte);

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(char32_t code_point, std::string* out);

enum class Utf8Result : uint8_t {
  kComplete,  // *code_point decoded from the first *used bytes
  kPartial,   // a valid start: more bytes needed
  kInvalid,   // not UTF-8: the first *used bytes are to be dropped
};

// Decodes one UTF-8 character at the start of data[0..len). Overlong forms,
// surrogates and values above U+10FFFF are invalid. len == 0 is kPartial.
Utf8Result DecodeUtf8(const uint8_t* data, size_t len, char32_t* code_point, size_t* used);

// Every byte as its glyph, in UTF-8 (for cell rendering and screen dumps).
std::string Cp437GlyphsToUtf8(std::string_view cp437);

// Turns a CP437 output stream into UTF-8 for a UTF-8 terminal. Terminal
// controls and escape sequences (CSI, OSC, two- and three-byte ESC forms)
// pass unchanged; every other byte becomes its glyph. The state carries
// across calls, so a sequence split between two writes is still recognised.
class Cp437ToUtf8Stream {
 public:
  // form_feed_passes: a form feed in the text passes as the command it is
  // to a caller's terminal (the clear of one without ANSI), not as its PC
  // glyph.
  explicit Cp437ToUtf8Stream(bool form_feed_passes = false) : form_feed_passes_(form_feed_passes) {}
  void Convert(const uint8_t* data, size_t len, std::string* out);
  void Convert(std::string_view data, std::string* out) {
    Convert(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
  }
  // Forgets a half-seen escape sequence.
  void Reset() { state_ = State::kText; }
  // True while inside an escape sequence.
  bool InSequence() const { return state_ != State::kText; }

 private:
  enum class State : uint8_t { kText, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  void Text(uint8_t byte, std::string* out);
  State state_ = State::kText;
  bool form_feed_passes_;
};

// Turns UTF-8 input into CP437 bytes. ASCII (controls and escape sequences
// included) passes unchanged; characters with no CP437 form and bytes that
// are not UTF-8 are dropped. A character split between two calls is kept
// until its remaining bytes arrive.
class Utf8ToCp437Stream {
 public:
  void Convert(const uint8_t* data, size_t len, std::string* out);
  void Convert(std::string_view data, std::string* out) {
    Convert(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
  }
  // Drops a half-received character (at the end of the input).
  void Reset() { pending_length_ = 0; }
  bool HasPending() const { return pending_length_ != 0; }

 private:
  uint8_t pending_[4] = {};
  size_t pending_length_ = 0;
};

// One-shot forms of the two streams.
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace tkw::term
