/*
 * Empties the gathered output into at most one write, converted if asked.
 */
#include "doorkit/caller_output.h"

#include <utility>

namespace tkw::doorkit {

bool CallerOutput::SendOver(CallerLine* line, bool utf8) {
  std::string out;
  out.swap(pending_);
  if (utf8) {
    std::string converted;
    // Only a guess: CP437 box-drawing characters take three bytes each.
    converted.reserve(out.size() + out.size() / 2);
    utf8_.Convert(out, &converted);
    out = std::move(converted);
  }
  return line != nullptr && line->Write(out);
}

}  // namespace tkw::doorkit
