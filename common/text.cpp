#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace tkw {

namespace {

// Whether c is one of blanks: a plain loop, as blanks is a character or two
// and a library search for each character would cost more than the test.
bool IsOneOf(char c, std::string_view blanks) {
  for (const char b : blanks) {
    if (c == b) return true;
  }
  return false;
}

}  // namespace

std::string_view TrimRight(std::string_view text, std::string_view blanks) {
  std::size_t end = text.size();
  if (blanks.size() == 1) {
    const char blank = blanks[0];
    // Text rows are mostly trailing blanks: eight at a time while they last.
    std::uint64_t eight;
    std::memset(&eight, blank, sizeof eight);
    while (end >= 8) {
      std::uint64_t tail;
      std::memcpy(&tail, text.data() + end - 8, 8);
      if (tail != eight) break;
      end -= 8;
    }
    while (end > 0 && text[end - 1] == blank) --end;
  } else {
    while (end > 0 && IsOneOf(text[end - 1], blanks)) --end;
  }
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  text = TrimRight(text, blanks);
  std::size_t start = 0;
  while (start < text.size() && IsOneOf(text[start], blanks)) ++start;
  return text.substr(start);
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
