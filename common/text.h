// Text helpers every program needs the same way. Letters are ASCII only: the
// texts are CP437, and its accented letters above 127 have no case rule the
// DOS programs knew, so they stay as they are everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tkw {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// a-z become A-Z; every other byte stays.
inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Whether a and b are the same text when a-z and A-Z count alike.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The first cap characters of text: what a string[cap] field can hold.
inline std::string Cut(std::string_view text, std::size_t cap) { return std::string(text.substr(0, cap)); }

}  // namespace tkw
