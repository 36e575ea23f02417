// Any bytes as a FIX-mode drop file: the reader gives a record or an error
// number, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "doorkit/doorkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Split the way text files are read.
  const std::vector<std::string> lines =
      tkw::TextLinesOf(std::string_view(reinterpret_cast<const char*>(data), size));

  tkw::doorkit::DoorCaller d;
  const tkw::Status status = tkw::doorkit::ParseFixDropFile(lines, "DORINFO1.DEF", &d);
  if (status.ok() && (d.UserName.size() > 35 || d.BaudText.size() > 35 || d.Location.size() > 255)) __builtin_trap();
  if (!status.ok() && status.code() != 100 && status.code() != 106) __builtin_trap();
  return 0;
}
