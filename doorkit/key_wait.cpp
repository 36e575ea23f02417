#include "doorkit/key_wait.h"

namespace tkw::doorkit {

const DoorHotKey* FindHotKey(const DoorHotKeyTable& table, term::Key key) {
  for (const DoorHotKey& slot : table) {
    if (!slot.Key.none() && slot.Key == key) return &slot;
  }
  return nullptr;
}

std::optional<term::DelMeaning> CallerTerminalName::Weigh(std::string_view name, bool callers_own) {
  const term::DelMeaning meaning = term::DelMeaningOfTerminalName(name);
  if (callers_own) {
    callers_own_seen_ = true;
    if (meaning != term::DelMeaning::kFirstEraseDecides) return meaning;
    return std::nullopt;
  }
  if (environment_seen_) return std::nullopt;
  // A TERM the line did not hear from the caller may be the BBS's own
  // environment (the sysop's xterm): it can name a BBS terminal, but an
  // xterm-kind name there proves nothing, and the first erase byte still
  // decides. A report from the caller may follow.
  environment_seen_ = true;
  if (meaning == term::DelMeaning::kDelete) return meaning;
  return std::nullopt;
}

}  // namespace tkw::doorkit
