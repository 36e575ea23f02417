#include "screen/scripted_keys.h"

namespace tkw::screen {

ScriptedKeys& ScriptedKeys::Key(const KeyEvent& key) {
  script_.push_back(Entry{false, key});
  return *this;
}

ScriptedKeys& ScriptedKeys::Text(std::string_view text) {
  for (char c : text) Char(static_cast<uint8_t>(c));
  return *this;
}

ScriptedKeys& ScriptedKeys::Idle(int count) {
  for (int i = 0; i < count; ++i) script_.push_back(Entry{true, KeyEvent{}});
  return *this;
}

KeyWait ScriptedKeys::Next(int timeout_ms, KeyEvent* key) {
  if (script_.empty()) return KeyWait::kClosed;
  if (script_.front().idle) {
    // A wait without a limit would never end on an idle step; the step
    // still passes so the script goes on.
    script_.pop_front();
    if (timeout_ms != 0) return KeyWait::kTimeout;
    return Next(timeout_ms, key);
  }
  *key = script_.front().key;
  script_.pop_front();
  ++taken_;
  return KeyWait::kKey;
}

bool ScriptedKeys::Waiting(int /*timeout_ms*/) {
  // Idle steps are spent by Next only, so that an idle routine's own pause
  // does not eat the steps a test counts.
  return script_.empty() || !script_.front().idle;
}

}  // namespace tkw::screen
