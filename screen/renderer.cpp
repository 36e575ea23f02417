#include "screen/renderer.h"

#include "common/ansi.h"
#include "term/cp437.h"

namespace tkw::screen {
namespace {

// For a terminal that takes the CP437 bytes themselves, the control codes
// would act instead of showing; these printable look-alikes go instead.
char Cp437StandIn(uint8_t ch) {
  switch (ch) {
    case 0x00: return ' ';
    case 0x10: case 0x1A: return '>';
    case 0x11: case 0x1B: return '<';
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    case 0x12: case 0x17: case 0x1D: return '|';
    case 0x07: case 0x08: case 0x09: case 0x0A: return 'o';
    default: return '.';
  }
}

void AppendNumber(std::string* out, int n) { out->append(std::to_string(n)); }

int FgCode(uint8_t attr) {
  const int fg = AttrFg(attr);
  return fg < 8 ? 30 + kAnsiColorOfPc[fg] : 90 + kAnsiColorOfPc[fg - 8];
}
int BgCode(uint8_t attr) { return 40 + kAnsiColorOfPc[AttrBg(attr)]; }

}  // namespace

Renderer::Renderer(ByteSink* out, Charset charset) : out_(out), charset_(charset) {}

std::string Renderer::EncodeChar(uint8_t ch) const {
  std::string bytes;
  if (charset_ == Charset::kUtf8) {
    term::AppendUtf8(ch == 0 ? U' ' : term::Cp437Glyph(ch), &bytes);
  } else if (ch < 0x20 || ch == 0x7F) {
    bytes.push_back(ch == 0x7F ? '^' : Cp437StandIn(ch));
  } else {
    bytes.push_back(static_cast<char>(ch));
  }
  return bytes;
}

void Renderer::AppendMove(std::string* out, int column, int row) {
  if (term_row_ == row && term_column_ == column) return;
  std::string cup = "\x1b[";
  AppendNumber(&cup, row);
  cup.push_back(';');
  AppendNumber(&cup, column);
  cup.push_back('H');
  if (term_row_ == row && term_column_ > 0 && column > term_column_) {
    std::string cuf = "\x1b[";
    const int n = column - term_column_;
    if (n > 1) AppendNumber(&cuf, n);
    cuf.push_back('C');
    if (cuf.size() < cup.size()) cup.swap(cuf);
  }
  out->append(cup);
  term_column_ = column;
  term_row_ = row;
}

void Renderer::AppendColor(std::string* out, uint8_t attr) {
  if (term_attr_ == attr) return;
  std::string params;
  if (term_attr_ < 0) {
    params = "0;" + std::to_string(FgCode(attr)) + ";" + std::to_string(BgCode(attr));
    if (AttrBlink(attr)) params += ";5";
  } else {
    const auto old = static_cast<uint8_t>(term_attr_);
    auto add = [&params](int code) {
      if (!params.empty()) params.push_back(';');
      params.append(std::to_string(code));
    };
    if (AttrFg(old) != AttrFg(attr)) add(FgCode(attr));
    if (AttrBg(old) != AttrBg(attr)) add(BgCode(attr));
    if (AttrBlink(old) != AttrBlink(attr)) add(AttrBlink(attr) ? 5 : 25);
  }
  out->append("\x1b[");
  out->append(params);
  out->push_back('m');
  term_attr_ = attr;
}

size_t Renderer::Flush(const Screen& screen) {
  std::string out;
  last_cells_sent_ = 0;
  if (!shown_valid_) {
    // Clearing first also blanks whatever lies beyond 80 x 25 on a larger
    // terminal; after it every cell is sent once.
    out.append("\x1b[0m\x1b[2J");
    term_attr_ = -1;
    term_column_ = 0;
    term_row_ = 0;
  }
  const auto& cells = screen.cells();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int i = (row - 1) * kColumns + (column - 1);
      const Cell& cell = cells[static_cast<size_t>(i)];
      if (shown_valid_ && shown_[static_cast<size_t>(i)] == cell) continue;
      AppendMove(&out, column, row);
      AppendColor(&out, cell.attr);
      out.append(EncodeChar(cell.ch));
      shown_[static_cast<size_t>(i)] = cell;
      ++last_cells_sent_;
      // After the last column a terminal may hold a pending wrap; where the
      // cursor then is differs between terminals, so it counts as unknown.
      term_column_ = column == kColumns ? 0 : column + 1;
      if (column == kColumns) term_row_ = 0;
    }
  }
  shown_valid_ = true;

  const int shape = screen.cursor_shape() == CursorShape::kBlock ? 2 : 4;
  if (screen.cursor_visible()) {
    AppendMove(&out, screen.cursor_column(), screen.cursor_row());
    if (term_cursor_shape_ != shape) {
      out.append("\x1b[");
      AppendNumber(&out, shape);
      out.append(" q");
      term_cursor_shape_ = shape;
    }
    if (term_cursor_visible_ != 1) {
      out.append("\x1b[?25h");
      term_cursor_visible_ = 1;
    }
  } else if (term_cursor_visible_ != 0) {
    out.append("\x1b[?25l");
    term_cursor_visible_ = 0;
  }

  if (!out.empty()) out_->Write(out);
  total_bytes_ += out.size();
  return out.size();
}

void Renderer::Invalidate() {
  shown_valid_ = false;
  ForgetTerminalState();
}

void Renderer::ForgetTerminalState() {
  term_column_ = 0;
  term_row_ = 0;
  term_attr_ = -1;
  term_cursor_visible_ = -1;
  term_cursor_shape_ = -1;
}

void Renderer::AssumeShown(const Screen& screen) {
  shown_ = screen.cells();
  shown_valid_ = true;
}

}  // namespace tkw::screen
