#include "common/ansi.h"

namespace tkw {

std::string AnsiColor(Colours c) {
  const unsigned f = static_cast<unsigned>(c.fg) & 15u;
  const unsigned b = static_cast<unsigned>(c.bg) & 7u;
  std::string s = "\x1b[";
  s += f >= 8 ? '1' : '0';
  s += ";3";
  s += static_cast<char>('0' + kAnsiColorOfPc[f & 7u]);
  s += ";4";
  s += static_cast<char>('0' + kAnsiColorOfPc[b]);
  s += 'm';
  return s;
}

std::string AnsiGotoXY(Place p) {
  return "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "H";
}

std::string StripAnsi(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t esc = line.find('\x1b', pos);
    if (esc == std::string_view::npos) {
      out.append(line.substr(pos));
      break;
    }
    out.append(line.substr(pos, esc - pos));
    const std::size_t m = line.find('m', esc + 1);
    if (m == std::string_view::npos) break;  // an unfinished sequence: the rest goes
    pos = m + 1;
  }
  return out;
}

}  // namespace tkw
