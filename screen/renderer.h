// Shows the cell model on a terminal. The renderer remembers what the
// terminal shows and, at each Flush, sends only the cells that differ, with
// a cursor move where the next changed cell is not where the terminal's
// cursor already is and a colour change only where the colour differs.
// Output goes to a ByteSink, so tests capture the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "screen/screen.h"

namespace tkw::screen {

// How the cell bytes reach the terminal: as UTF-8 (a UTF-8 locale) or as
// the CP437 bytes themselves. Cells holding control codes (0x01-0x1F, 0x7F)
// show their CP437 glyphs in UTF-8; as raw bytes they would be commands to
// the terminal, so the CP437 form sends a printable stand-in instead.
enum class Charset : uint8_t { kCp437, kUtf8 };

class Renderer {
 public:
  // out: the terminal; a write that fails is not retried (the caller carries
  // on, the key source reports the end).
  Renderer(ByteSink* out, Charset charset);

  // Sends the changes since the last Flush (everything after Invalidate or
  // at the first Flush), then places the cursor and sets its visibility and
  // shape as the screen says. Returns the number of bytes sent.
  size_t Flush(const Screen& screen);

  // Forget what the terminal shows: the next Flush clears it and sends every
  // cell once. For when something else has written to the terminal.
  void Invalidate();

  // Something else wrote to the terminal, but over cells the caller keeps
  // track of itself (a template sent straight to the terminal over a
  // cleared screen): keep the picture of the cells, forget only the
  // terminal's cursor, colour and cursor state, so the next Flush
  // positions and colours afresh.
  void ForgetTerminalState();

  // Treat the terminal as already showing this screen (nothing is sent); a
  // later Flush sends only what differs from it.
  void AssumeShown(const Screen& screen);

  // The bytes one cell costs to show in this charset (without moves/colours).
  std::string EncodeChar(uint8_t ch) const;

  Charset charset() const { return charset_; }
  uint64_t total_bytes() const { return total_bytes_; }
  // Cells sent by the last Flush.
  int last_cells_sent() const { return last_cells_sent_; }

 private:
  void AppendMove(std::string* out, int column, int row);
  void AppendColor(std::string* out, uint8_t attr);

  ByteSink* out_;
  Charset charset_;
  std::array<Cell, kCellCount> shown_{};
  bool shown_valid_ = false;
  // The terminal's cursor as the renderer left it; 0 when unknown (after
  // writing column 80 the terminal may hold a pending wrap).
  int term_column_ = 0;
  int term_row_ = 0;
  int term_attr_ = -1;  // -1: unknown
  int term_cursor_visible_ = -1;
  int term_cursor_shape_ = -1;
  uint64_t total_bytes_ = 0;
  int last_cells_sent_ = 0;
};

}  // namespace tkw::screen
