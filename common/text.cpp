#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace tkw {

std::string_view TrimRight(std::string_view text, std::string_view blanks) {
  if (blanks == " ") {
    // Text rows are mostly trailing blanks: skip them eight at a time.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    while (text.size() >= 8) {
      std::uint64_t tail;
      std::memcpy(&tail, text.data() + text.size() - 8, 8);
      if (tail != kEightSpaces) break;
      text.remove_suffix(8);
    }
  }
  while (!text.empty() && blanks.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  text = TrimRight(text, blanks);
  while (!text.empty() && blanks.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  return text;
}

std::vector<TextLine> SplitTextLines(std::string_view bytes) {
  // DOS editors end a text file with Ctrl-Z; nothing behind it is text.
  if (const std::size_t eof = bytes.find('\x1a'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<TextLine> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({bytes, false});
      break;
    }
    std::string_view line = bytes.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, true});
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

std::vector<std::string> TextLinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const TextLine& line : SplitTextLines(bytes)) lines.emplace_back(line.text);
  return lines;
}

}  // namespace tkw
