// A table of keys, as the programs' hot-key tables are: slots in order, each
// a key and what it does, looked up by the key at once. The tables are
// written as their key strings (one byte, or the byte 0 and a scan code);
// those are read once, when the table is built, and never again.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "term/keys.h"

namespace tkw::term {

template <typename T>
class KeyTable {
 public:
  struct Slot {
    Key key;  // no key: an empty slot
    T value;
  };

  KeyTable() { first_.fill(kNoSlot); }
  // The slots in order from their key strings (Key::OfKeyString).
  KeyTable(std::initializer_list<std::pair<std::string_view, T>> slots) : KeyTable() {
    for (const auto& [key_string, value] : slots) Add(Key::OfKeyString(key_string), value);
  }

  // One more slot. The first slot of a key keeps it.
  void Add(Key key, T value) {
    if (!key.none() && first_[key.Index()] == kNoSlot) first_[key.Index()] = static_cast<uint16_t>(slots_.size());
    slots_.push_back(Slot{key, std::move(value)});
  }

  // What the first slot of the key holds; null for a key of no slot and for
  // no key.
  const T* Find(Key key) const {
    if (key.none()) return nullptr;
    const uint16_t slot = first_[key.Index()];
    return slot == kNoSlot ? nullptr : &slots_[slot].value;
  }

  // The slots in table order, empty ones included.
  const std::vector<Slot>& slots() const { return slots_; }

 private:
  static constexpr uint16_t kNoSlot = 0xFFFF;
  std::vector<Slot> slots_;
  std::array<uint16_t, Key::kCount> first_;
};

}  // namespace tkw::term
