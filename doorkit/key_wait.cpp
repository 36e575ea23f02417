#include "doorkit/key_wait.h"

namespace tkw::doorkit {

const DoorHotKey* FindHotKey(const DoorHotKeyTable& table, term::Key key) {
  for (const DoorHotKey& slot : table) {
    if (!slot.Key.none() && slot.Key == key) return &slot;
  }
  return nullptr;
}

}  // namespace tkw::doorkit
