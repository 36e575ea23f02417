#include "doorkit/key_sources.h"

#include <algorithm>
#include <string>

namespace tkw::doorkit {
namespace {

constexpr int kWaitSliceMs = 100;  // the key wait wakes at least this often
constexpr int kEscTimeoutMs = 50;  // a lone ESC after this long is the key 27

}  // namespace

KeySources::KeySources(DoorPlatform& platform, const term::MonotonicClock* clock, LocalScreen& local,
                       CallerSide& side)
    : platform_(platform),
      local_(local),
      side_(side),
      keyboard_(clock, term::DecodeOptions{.nul_key = true}, kEscTimeoutMs) {}

bool KeySources::Take(DoorKey* key, bool* caller_utf8) {
  term::KeyEvent event;
  while (keyboard_.Next(&event)) {
    // A mouse report or a terminal's answer is no key.
    if (!event.key.none()) {
      *key = DoorKey{event.key, /*Local=*/true};
      return true;
    }
  }
  // The caller's terminal sends its keys as the local one does, so the same
  // decoder reads them (DEL, the Backspace key of most clients, arrives as
  // 8). An ESC and a letter is no Alt key from there: the letter is typed.
  // Unknown and cut-off sequences are dropped, so no escape sequence a
  // caller types reaches a bulletin and with it every other caller's
  // screen; a lone ESC is the Esc key.
  return side_.TakeKey(key, caller_utf8);
}

bool KeySources::Read(bool local_mode) {
  // Neither a caller's line nor a keyboard: no key can ever come, which is
  // a lost caller, not five minutes of waiting for the inactivity limit.
  if (!side_.OnLine(local_mode) && !KeyboardReadable()) return false;
  if (KeyboardReadable()) {
    std::string bytes;
    if (!local_.console()->ReadKeys(&bytes)) {
      keyboard_open_ = false;
      // With no caller's line the keyboard is the only way in: losing it
      // is losing the caller.
      if (local_mode || !side_.line()) return false;
    }
    keyboard_.set_utf8(local_.console()->KeysUtf8());
    keyboard_.Feed(bytes);
  }
  return !side_.OnLine(local_mode) || side_.Read();
}

bool KeySources::DropCallerKeys(bool local_mode, bool* caller_utf8) {
  if (!side_.OnLine(local_mode)) return true;
  // A sequence not yet whole may be an answer and stays.
  if (!side_.Read()) return false;
  DoorKey dropped;
  while (side_.TakeKey(&dropped, caller_utf8)) {
  }
  return true;
}

void KeySources::Sleep(bool local_mode) {
  int timeout = kWaitSliceMs;
  for (const int left : {keyboard_.MillisToEscTimeout(), side_.MillisToEscTimeout()}) {
    if (left >= 0) timeout = std::min(timeout, left);
  }
  platform_.Wait(local_mode ? nullptr : side_.line(), KeyboardReadable() ? local_.console() : nullptr, timeout);
}

}  // namespace tkw::doorkit
