// Any bytes as a FIX-mode drop file: the reader gives a record or an error
// number, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Split the way text files are read: LF or CR LF ends a line, Ctrl-Z ends
  // the file.
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\x1a') break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      pending = false;
    } else {
      line += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(line);

  tkw::door::FixDropFile d;
  const tkw::Status s = tkw::door::ParseFixDropFile(lines, "DORINFO1.DEF", &d);
  if (s.ok() && (d.UserName.size() > 35 || d.BaudText.size() > 35 || d.Location.size() > 255)) __builtin_trap();
  if (!s.ok() && s.code() != 100 && s.code() != 106) __builtin_trap();
  return 0;
}
