// Text helpers every program needs the same way. Letters are ASCII only: the
// texts are CP437, and its accented letters above 127 have no case rule the
// DOS programs knew, so they stay as they are everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tkw {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// a-z become A-Z; every other byte stays.
inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Whether two texts are equal once their ASCII letters are of one case, as
// DOS compared names.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The bytes that act on a terminal instead of showing: below 32, 127 and
// 255. Texts from outside (drop files) lose them before the door uses them.
constexpr bool IsControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 || b == 127 || b == 255;
}

// Whether two names are one caller's: equal once their ASCII letters are of
// one case and their control bytes are left out. A name read from a drop
// file has lost its control bytes, while one stored or listed before that
// may still hold them; both sides are compared in the same cleaned form.
constexpr bool SameName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < a.size() && IsControlByte(a[i])) ++i;
    while (j < b.size() && IsControlByte(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (LowerAscii(a[i]) != LowerAscii(b[j])) return false;
    ++i;
    ++j;
  }
}

// The first cap characters of text: what a string[cap] field can hold.
inline std::string Cut(std::string_view text, std::size_t cap) { return std::string(text.substr(0, cap)); }

// The text without the blanks (by default spaces) at its ends.
std::string_view TrimRight(std::string_view text, std::string_view blanks = " ");
std::string_view Trim(std::string_view text, std::string_view blanks = " ");

// One line of a text file as DOS wrote it, without its line end.
struct TextLine {
  std::string_view text;
  bool ended = false;  // a line end followed it; the file's last line may have none
};

// Cuts a text file's bytes into lines the DOS way: a Ctrl-Z byte ends the
// text, LF, CR LF or a lone CR ends a line (CRs before an LF count as one
// end with it), a last line without an end still counts.
// Bytes are kept as they are (CP437). The lines point into bytes. Every
// program reads its text files through this one rule.
std::vector<TextLine> SplitTextLines(std::string_view bytes);
// The same lines as texts of their own.
std::vector<std::string> TextLinesOf(std::string_view bytes);

}  // namespace tkw
