#include "doorkit/output.h"

#include <algorithm>
#include <string>

#include "common/ansi.h"

namespace tkw::doorkit {
namespace {

// The console's rows that scroll under the status bar. A line feed below
// the last of them would scroll where a cursor move would not.
constexpr int kScrollingRows = 23;

// Where the cursor is after text written from `at`: known only for plain
// ASCII that stays on the row (other bytes may be controls, or take no
// column on an 8-bit terminal that reads them as C1 controls).
std::optional<Place> AfterText(std::optional<Place> at, std::string_view text) {
  if (!at) return std::nullopt;
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  if (at->column + static_cast<int>(text.size()) > kScreenColumns) return std::nullopt;
  return Place{at->column + static_cast<int>(text.size()), at->row};
}

}  // namespace

void DoorOutput::ToCaller(std::string_view bytes) {
  cursor_.reset();
  if (caller_.LocalMode || !side_.line()) return;
  if (caller_out_.Add(bytes)) Flush();
}

void DoorOutput::ToLocal(std::string_view bytes) {
  cursor_.reset();
  if (local_.Add(bytes)) Flush();
}

void DoorOutput::Flush() {
  local_.Flush();
  if (caller_out_.empty()) return;
  if (side_.dead() || platform_.HangupPending()) {
    caller_out_.Drop();
    return;
  }
  if (!caller_out_.SendOver(side_.line(), caller_utf8_)) side_.MarkDead();
}

void DoorOutput::SetColor(Colours colours) {
  if (!caller_.Ansi) return;
  const std::string seq = DoorColorSequence(colours);
  const std::optional<Place> cursor = cursor_;
  ToBoth(seq);
  cursor_ = cursor;  // colours move no cursor
  colours_.Shown(seq);
}

void DoorOutput::Text(Colours colours, std::string_view text) {
  const std::optional<Place> cursor = cursor_;
  if (const std::string seq = colours_.BeforeText(colours, caller_.Ansi); !seq.empty()) ToBoth(seq);
  ToBoth(text);
  cursor_ = AfterText(cursor, text);
}

void DoorOutput::ClearScreen(bool status_bar_on) {
  // A form feed clears and homes on ANSI-BBS terminals only; xterm and its
  // kind take it for a line feed, and their ESC [2J leaves the cursor where
  // it was. An ANSI caller gets the clear and the home, which both kinds
  // act on alike.
  ToCaller(caller_.Ansi ? "\x1b[2J\x1b[H" : "\x0c");
  if (status_bar_on) {
    // The console's scroll region is rows 1-23 under the status bar.
    std::string blank;
    for (int row = 1; row <= kScrollingRows; ++row) blank += AnsiGotoXY(Place{1, row}) + "\x1b[2K";
    blank += "\x1b[1;1H";
    ToLocal(blank);
    return;
  }
  // The local terminal does not home the cursor on a clear as the PC's
  // ANSI driver did, and has no use for a form feed.
  ToLocal("\x1b[2J\x1b[H");
}

void DoorOutput::GotoXY(Place at) {
  if (!caller_.Ansi) return;
  if (at.row < 0 || at.column < 0 || at.row > kScreenRows || at.column > kScreenColumns) return;
  // The start of the next row is CR LF, a third of the bytes of the move
  // (every ENTER in the editor, every line of a paste), where both do the
  // same: the cursor known to be on the row above, and the line feed
  // scrolling nothing, neither under the console's status bar nor at the
  // bottom of a caller's window smaller than the screen.
  const bool next_row_start = cursor_ && at.column == 1 && at.row == cursor_->row + 1 && at.row <= kScrollingRows &&
                              (side_.rows() == 0 || at.row <= side_.rows());
  ToBoth(next_row_start ? std::string("\r\n") : AnsiGotoXY(at));
  // Row or column 0 is the first.
  cursor_ = Place{std::max(at.column, 1), std::max(at.row, 1)};
}

void DoorOutput::Backspace(char c) {
  const char bytes[3] = {'\b', c, '\b'};
  ToBoth(std::string_view(bytes, 3));
}

void DoorOutput::FileShown() {
  colours_.ForgetShown();
  local_.bar().Forget();
}

}  // namespace tkw::doorkit
