// Helpers for the toolkit's in-process tests: scripted keys that also keep
// a copy of the screen each time a key is asked for, so a test can look at
// what was shown while a dialogue waited.
#pragma once

#include <string>
#include <vector>

#include "screen/input.h"
#include "screen/scripted_keys.h"
#include "screen/screen.h"
#include "screen/ui.h"

namespace tkw::screen::testing {

class RecordingKeys : public ScriptedKeys {
 public:
  void Watch(const Screen* screen) { screen_ = screen; }
  KeyWait Next(int timeout_ms, KeyEvent* key) override {
    if (screen_ != nullptr) shots_.push_back(screen_->Save());
    return ScriptedKeys::Next(timeout_ms, key);
  }
  // The screen as it was when key number i (0-based) was asked for.
  const SavedScreen& Shot(size_t i) const { return shots_.at(i); }
  const SavedScreen& LastShot() const { return shots_.back(); }
  size_t shot_count() const { return shots_.size(); }

 private:
  const Screen* screen_ = nullptr;
  std::vector<SavedScreen> shots_;
};

// The characters of a saved screen or screen from (column, row), length
// cells (clipped at the row's end).
template <typename S>
std::string TextAt(const S& s, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kColumns; ++c) text.push_back(static_cast<char>(s.At({c, row}).ch));
  return text;
}

// True when every cell of the range has this attribute.
template <typename S>
bool AttrIs(const S& s, int column, int row, int length, uint8_t attr) {
  for (int c = column; c < column + length; ++c) {
    if (s.At({c, row}).attr != attr) return false;
  }
  return true;
}

// A Ui on the cell model alone, with recording keys.
struct UiFixture {
  RecordingKeys keys;
  Ui ui{&keys, nullptr};
  UiFixture() { keys.Watch(&ui.screen()); }
  Screen& screen() { return ui.screen(); }
};

}  // namespace tkw::screen::testing
