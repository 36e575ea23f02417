#include "doorkit/utf8_probe.h"

#include <algorithm>

#include "term/utf8_check.h"

namespace tkw::doorkit {
namespace {

constexpr int kWaitSliceMs = 100;  // a hang-up is seen at least this often

}  // namespace

ProbeEnd ProbeCallerUtf8(DoorPlatform& platform, CallerSide& side, DoorOutput& out, bool* utf8) {
  out.Flush();
  // The request goes out as raw bytes: U+00E9 in UTF-8 is two of them.
  *utf8 = false;
  out.ToCaller(term::kUtf8CheckRequest);
  out.Flush();
  Clock& clock = platform.GetClock();
  const int64_t until = clock.MonotonicMs() + kProbeWaitMs;
  side.AwaitProbeAnswer();
  bool says_utf8 = false;
  bool answered = false;
  for (;;) {
    if (platform.HangupPending() || side.Gone() || !side.Read()) return ProbeEnd::kCallerGone;
    answered = side.TakeProbeAnswer(&says_utf8);
    const int64_t now = clock.MonotonicMs();
    if (answered || now >= until) break;
    platform.Wait(side.line(), nullptr, static_cast<int>(std::min<int64_t>(kWaitSliceMs, until - now)));
  }
  *utf8 = answered && says_utf8;
  side.SetUtf8(*utf8);
  out.ToCaller(term::kUtf8CheckErase);
  return ProbeEnd::kDone;
}

}  // namespace tkw::doorkit
