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
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back({bytes, false});
      break;
    }
    lines.push_back({bytes.substr(0, end), true});
    // CR LF (and the CR CR LF some programs write) is one line end; a CR
    // not followed by an LF (an editor that ends lines the old Macintosh
    // way) is one as well, or the whole file would read as one line.
    std::size_t next = end + 1;
    if (bytes[end] == '\r') {
      std::size_t k = end;
      while (k < bytes.size() && bytes[k] == '\r') ++k;
      if (k < bytes.size() && bytes[k] == '\n') next = k + 1;
    }
    bytes.remove_prefix(next);
  }
  return lines;
}

std::vector<std::string> TextLinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const TextLine& line : SplitTextLines(bytes)) lines.emplace_back(line.text);
  return lines;
}

}  // namespace tkw
