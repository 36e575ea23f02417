// What the kit sends the caller, gathered until the kit flushes (before
// every key wait, and whenever this much has gathered) and turned to UTF-8
// on the way out for a caller whose terminal shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "doorkit/platform.h"
#include "term/cp437.h"

namespace tkw::doorkit {

// The bytes either side gathers before they go without waiting for a flush.
inline constexpr size_t kOutputFlushBytes = 8192;

class CallerOutput {
 public:
  // True when enough has gathered that it should go now.
  bool Add(std::string_view bytes) {
    pending_ += bytes;
    return pending_.size() >= kOutputFlushBytes;
  }
  bool empty() const { return pending_.empty(); }
  // What has gathered, dropped unsent: the caller is gone, and a write to
  // a line nobody reads could block the exit for good.
  void Drop() { pending_.clear(); }
  // Sends what has gathered over the line, in UTF-8 when utf8; nothing is
  // kept. False when there is no line or it would not take the bytes.
  bool SendOver(CallerLine* line, bool utf8);

 private:
  std::string pending_;
  // A form feed is a command to the caller's terminal, not the PC glyph
  // the local console would show.
  term::Cp437ToUtf8Stream utf8_{/*form_feed_passes=*/true};
};

}  // namespace tkw::doorkit
