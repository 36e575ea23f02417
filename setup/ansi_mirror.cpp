#include "setup/ansi_mirror.h"

#include <algorithm>

#include "common/ansi.h"

namespace tkw::setup {

namespace {
constexpr uint8_t kEsc = 27;
}  // namespace

AnsiMirror::AnsiMirror() = default;

void AnsiMirror::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c));
}

MirrorCell AnsiMirror::At(Place at) const {
  if (at.column < 1 || at.column > kColumns || at.row < 1 || at.row > kRows) return MirrorCell{};
  return cells_[static_cast<std::size_t>((at.row - 1) * kColumns + (at.column - 1))];
}

int AnsiMirror::Param(std::size_t i, int fallback) const {
  if (i >= param_count_ || !given_[i]) return fallback;
  return params_[i];
}

void AnsiMirror::Feed(uint8_t b) {
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        params_.fill(0);
        given_.fill(false);
        param_count_ = 0;
        private_marker_ = false;
      } else {
        // Two-byte sequences mean nothing to a PC console; drop them.
        state_ = State::kText;
      }
      return;
    case State::kCsi:
      if (b >= '0' && b <= '9') {
        if (param_count_ == 0) param_count_ = 1;
        std::size_t i = param_count_ - 1;
        if (i < kMaxParams) {
          // Saturate rather than overflow on absurdly long numbers.
          params_[i] = std::min(params_[i] * 10 + (b - '0'), 9999);
          given_[i] = true;
        }
      } else if (b == ';') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ < kMaxParams + 1) ++param_count_;
      } else if (b == '?' || b == '=' || b == '>' || b == '<') {
        private_marker_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        param_count_ = std::min(param_count_, kMaxParams);
        if (!private_marker_) RunCsi(b);
        state_ = State::kText;
      } else if (b == kEsc) {
        state_ = State::kEscape;
      } else if (b < 0x20 || b > 0x7E) {
        // A broken sequence: give the byte back to the text stream.
        state_ = State::kText;
        Feed(b);
      }
      return;
  }

  if (b == '\r' || b == '\n' || b == '\b' || b == '\t') cursor_.wrap_pending = false;
  switch (b) {
    case kEsc:
      state_ = State::kEscape;
      return;
    case '\r':
      cursor_.col = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (cursor_.col > 0) --cursor_.col;
      return;
    case '\t':
      cursor_.Tab();
      return;
    case 7:  // bell
    case 0:
      return;
    default:
      // Every other byte, control bytes included, is a glyph on a PC screen,
      // and the output stream to the terminal shows it as one too.
      Put(b);
      return;
  }
}

void AnsiMirror::Put(uint8_t ch) {
  if (cursor_.TakeWrap()) LineFeed();
  cells_[static_cast<std::size_t>(cursor_.row * kColumns + cursor_.col)] = MirrorCell{ch, attr_};
  cursor_.Advance();
}

void AnsiMirror::LineFeed() {
  if (cursor_.row + 1 >= kRows) {
    ScrollUp();
  } else {
    ++cursor_.row;
  }
}

void AnsiMirror::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), MirrorCell{' ', attr_});
}

void AnsiMirror::ClearCells(int row, int from_col, int to_col) {
  for (int c = from_col; c <= to_col; ++c) {
    cells_[static_cast<std::size_t>(row * kColumns + c)] = MirrorCell{' ', attr_};
  }
}

void AnsiMirror::RunCsi(uint8_t final_byte) {
  const int n = std::max(Param(0, 1), 1);
  if (final_byte != 'm') cursor_.wrap_pending = false;
  switch (final_byte) {
    case 'A':
      cursor_.row = std::max(cursor_.row - n, 0);
      break;
    case 'B':
      cursor_.row = std::min(cursor_.row + n, kRows - 1);
      break;
    case 'C':
      cursor_.col = std::min(cursor_.col + n, kColumns - 1);
      break;
    case 'D':
      cursor_.col = std::max(cursor_.col - n, 0);
      break;
    case 'H':
    case 'f':
      cursor_.row = std::clamp(Param(0, 1), 1, kRows) - 1;
      cursor_.col = std::clamp(Param(1, 1), 1, kColumns) - 1;
      break;
    case 'J': {
      const int mode = Param(0, 0);
      if (mode == 2) {
        for (int r = 0; r < kRows; ++r) ClearCells(r, 0, kColumns - 1);
      } else if (mode == 0) {
        ClearCells(cursor_.row, cursor_.col, kColumns - 1);
        for (int r = cursor_.row + 1; r < kRows; ++r) ClearCells(r, 0, kColumns - 1);
      } else if (mode == 1) {
        for (int r = 0; r < cursor_.row; ++r) ClearCells(r, 0, kColumns - 1);
        ClearCells(cursor_.row, 0, cursor_.col);
      }
      break;
    }
    case 'K': {
      const int mode = Param(0, 0);
      if (mode == 0) ClearCells(cursor_.row, cursor_.col, kColumns - 1);
      if (mode == 1) ClearCells(cursor_.row, 0, cursor_.col);
      if (mode == 2) ClearCells(cursor_.row, 0, kColumns - 1);
      break;
    }
    case 's':
      cursor_.Save();
      break;
    case 'u':
      cursor_.Restore();
      break;
    case 'm':
      Sgr();
      break;
    default:
      break;  // anything else moves nothing a PC console would show
  }
}

void AnsiMirror::Sgr() {
  if (param_count_ == 0) {
    attr_ = 0x07;
    return;
  }
  for (std::size_t i = 0; i < param_count_; ++i) {
    const int p = given_[i] ? params_[i] : 0;
    const uint8_t fg = attr_ & 0x0F;
    const uint8_t bg = (attr_ >> 4) & 0x07;
    const uint8_t blink = attr_ & 0x80;
    if (p == 0) {
      attr_ = 0x07;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 22) {
      attr_ &= static_cast<uint8_t>(~0x08);
    } else if (p == 5 || p == 6) {
      attr_ |= 0x80;
    } else if (p == 25) {
      attr_ &= 0x7F;
    } else if (p == 7) {
      attr_ = static_cast<uint8_t>(blink | (fg & 0x08) | ((fg & 0x07) << 4) | bg);
    } else if (p >= 30 && p <= 37) {
      // The colour table read backwards gives the PC colour of an ANSI one.
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiColorOfPc[p - 30]);
    } else if (p == 39) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 0x07);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiColorOfPc[p - 40] << 4));
    } else if (p == 49) {
      attr_ &= 0x8F;
    }
  }
}

}  // namespace tkw::setup
