// What the kit's key wait works with besides the readers: the key it hands
// out, the sysop's hot-key table it answers from inside the wait, and the
// clocks it watches (the minute ticks of the caller's time, the minutes
// without a key).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "term/key_reader.h"
#include "term/keys.h"

namespace tkw::doorkit {

// One key as DoorGetKey hands it out: the key, and the side it came from.
struct DoorKey {
  term::Key Key;
  bool Local = false;  // typed on the local keyboard, not the caller's line
  // The byte typed; never an extended key (a scan code is no character).
  bool Is(uint8_t byte) const { return Key.Is(byte); }
};

// One slot of the sysop's hot-key table: a key (an ordinary character, or
// an extended key) and its handler. No key is an empty slot.
struct DoorHotKey {
  term::Key Key;
  std::function<void()> Handler;
};
using DoorHotKeyTable = std::array<DoorHotKey, 20>;  // slot 1 is index 0

// The slot of the table that holds the key; null when none does.
const DoorHotKey* FindHotKey(const DoorHotKeyTable& table, term::Key key);

// Minutes without a key: at the first a bell wakes the caller, at the
// second the run ends for inactivity.
inline constexpr int kIdleWarningMinutes = 4;
inline constexpr int kIdleLimitMinutes = 5;

// The key wait's clocks, by the clock's minute as the platform tells it.
class KeyWaitClocks {
 public:
  enum class Idle : uint8_t { kNothing, kWarn, kLimit };

  // From this minute on, with no minute yet without a key.
  void Start(int64_t minute) {
    last_minute_ = minute;
    idle_minutes_ = 0;
  }
  // True once for each change of the clock's minute.
  bool MinutePassed(int64_t minute) {
    if (minute == last_minute_) return false;
    last_minute_ = minute;
    return true;
  }
  // One more minute without a key, and what it calls for.
  Idle IdleMinute() {
    ++idle_minutes_;
    if (idle_minutes_ == kIdleWarningMinutes) return Idle::kWarn;
    return idle_minutes_ >= kIdleLimitMinutes ? Idle::kLimit : Idle::kNothing;
  }
  void KeyCame() { idle_minutes_ = 0; }

 private:
  int64_t last_minute_ = 0;
  int idle_minutes_ = 0;
};

// What the caller's DEL is, by the terminal's name once the line tells it:
// the name says that better than the first erase byte can.
class CallerTerminalName {
 public:
  // The caller's own terminal has named itself: nothing more to weigh.
  bool Settled() const { return callers_own_seen_; }
  // Weighs the name the line tells (not empty), and whether the caller's
  // terminal sent it: what DEL is from now on, when the name says.
  std::optional<term::DelMeaning> Weigh(std::string_view name, bool callers_own);
  void Reset() {
    callers_own_seen_ = false;
    environment_seen_ = false;
  }

 private:
  bool callers_own_seen_ = false;  // the line has named the caller's terminal
  bool environment_seen_ = false;  // a TERM not the caller's own has been weighed
};

}  // namespace tkw::doorkit
