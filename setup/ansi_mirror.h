// What an ANSI console shows after a header template has been written to it.
//
// The preview sends the template to the terminal as raw bytes and lets the
// terminal interpret it. The cell model of the screen toolkit never sees those
// bytes, so afterwards it would no longer match what the sysop is looking at:
// restoring row 24 under the preview's message would blank the template there.
// AnsiMirror follows the same bytes the way a PC ANSI console driver does, so
// the preview can hand the toolkit a model that matches the terminal again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ansi_console.h"
#include "common/places.h"

namespace tkw::setup {

struct MirrorCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

class AnsiMirror {
 public:
  static constexpr int kColumns = ConsoleCursor::kColumns;
  static constexpr int kRows = kScreenRows;

  // A cleared screen in light grey on black, the cursor at the top left.
  AnsiMirror();

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // Out-of-range places read as a blank cell.
  MirrorCell At(Place at) const;
  int CursorColumn() const { return cursor_.col + 1; }
  int CursorRow() const { return cursor_.row + 1; }
  uint8_t Attribute() const { return attr_; }

 private:
  enum class State : uint8_t { kText, kEscape, kCsi };

  void Put(uint8_t ch);
  void LineFeed();
  void ScrollUp();
  void RunCsi(uint8_t final_byte);
  void Sgr();
  void ClearCells(int row, int from_col, int to_col);
  int Param(std::size_t i, int fallback) const;

  std::array<MirrorCell, kColumns * kRows> cells_{};
  ConsoleCursor cursor_;
  uint8_t attr_ = 0x07;
  State state_ = State::kText;
  // CSI parameters: a fixed few are enough for anything a template holds;
  // the rest of an over-long sequence is read and dropped.
  static constexpr std::size_t kMaxParams = 16;
  std::array<int, kMaxParams> params_{};
  std::array<bool, kMaxParams> given_{};
  std::size_t param_count_ = 0;
  bool private_marker_ = false;
};

}  // namespace tkw::setup
