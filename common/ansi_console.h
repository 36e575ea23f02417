// The cursor rules of the 80-column ANSI console that callers and the sysop
// look at, as far as text and the save and restore codes move it. Code that
// follows ANSI text without a terminal (the setup's mirror of its preview,
// the template check) keeps one of these, so both agree on where each
// character lands. Rows have no bottom here: whether a line feed on the last
// row scrolls is for the owner to say.
#pragma once

#include <algorithm>

#include "common/places.h"

namespace tkw {

struct ConsoleCursor {
  static constexpr int kColumns = kScreenColumns;

  int col = 0;  // 0-based
  int row = 0;
  int saved_col = 0;
  int saved_row = 0;
  // A character in the last column leaves the cursor there; only the next
  // character wraps, as on the terminals the board is seen on. A full line
  // ended by CR LF so takes one row, not two.
  bool wrap_pending = false;

  // Before a character is drawn: a wrap held back happens now. True when it
  // did; the owner then moves one row down.
  bool TakeWrap() {
    if (!wrap_pending) return false;
    wrap_pending = false;
    col = 0;
    return true;
  }
  // After the character at col is drawn.
  void Advance() {
    if (col + 1 >= kColumns) {
      wrap_pending = true;
    } else {
      ++col;
    }
  }
  // Tab stops every 8 columns; the last column is as far as a tab goes.
  void Tab() { col = std::min((col / 8 + 1) * 8, kColumns - 1); }
  // ESC [ s and ESC [ u. Back at the saved place no wrap is held back.
  void Save() {
    saved_col = col;
    saved_row = row;
  }
  void Restore() {
    col = saved_col;
    row = saved_row;
    wrap_pending = false;
  }
};

}  // namespace tkw
