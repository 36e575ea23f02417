// Any byte string through the key decoder and the character-set streams:
// nothing may read out of bounds, and decoding always makes progress.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "term/cp437.h"
#include "term/key_reader.h"
#include "term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every combination of the decoder's options: UTF-8, Alt letters (the
  // keyboard) or none (a caller's line), cursor reports, NUL as a key,
  // Doorway keys, DEL as Delete.
  for (int bits = 0; bits < 64; ++bits) {
    const tkw::term::DecodeOptions options{.utf8 = (bits & 1) != 0,
                                           .alt_letters = (bits & 2) != 0,
                                           .cursor_reports = (bits & 4) != 0,
                                           .nul_key = (bits & 8) != 0,
                                           .doorway = (bits & 16) != 0,
                                           .del_is_delete = (bits & 32) != 0};
    size_t pos = 0;
    while (pos < size) {
      tkw::term::KeyEvent event;
      size_t used = 0;
      tkw::term::Match m = tkw::term::DecodeKey(data + pos, size - pos, options, &event, &used);
      if (m == tkw::term::Match::kPartial) {
        m = tkw::term::DecodeKeyAtTimeout(data + pos, size - pos, options, &event, &used);
      }
      if (m == tkw::term::Match::kPartial || used == 0 || used > size - pos) std::abort();
      // A key carries a key, and a report none.
      if (m == tkw::term::Match::kComplete && (event.what == tkw::term::EventKind::kKey) == event.key.none()) {
        std::abort();
      }
      pos += used;
    }
  }
  // The reader on a caller's line, an answer awaited: the bytes in two
  // reads, the hold running out between them, every key and answer taken.
  struct StepClock final : tkw::term::MonotonicClock {
    int64_t now = 0;
    int64_t NowMs() const override { return now; }
  } clock;
  tkw::term::KeyReader reader(&clock, tkw::term::DecodeOptions{.alt_letters = false, .doorway = true,
                                                               .utf8_letters = true});
  reader.AwaitCursorReply(100, 1000);
  tkw::term::KeyEvent event;
  tkw::term::CursorPosition at;
  const size_t half = size / 2;
  reader.Feed(data, half);
  while (reader.Next(&event) || reader.TakeCursorReply(&at)) {
  }
  clock.now += size % 3 == 0 ? 50 : 200;
  reader.Feed(data + half, size - half);
  reader.FeedEnd();
  for (int spins = 0; spins < 4; ++spins) {
    while (reader.Next(&event) || reader.TakeCursorReply(&at)) {
    }
    clock.now += 400;
  }
  if (reader.HasBuffered() && reader.TakeUndecoded().size() > size) std::abort();
  // The letters of a CP437 line's read: never longer, never out of bounds.
  std::vector<uint8_t> read(data, data + size);
  if (tkw::term::Utf8LettersToCp437(read.data(), read.size()) > size) std::abort();
  std::string out;
  tkw::term::Cp437ToUtf8Stream to_utf8;
  to_utf8.Convert(data, size / 2, &out);
  to_utf8.Convert(data + size / 2, size - size / 2, &out);
  std::string back;
  tkw::term::Utf8ToCp437Stream to_cp437;
  to_cp437.Convert(data, size, &back);
  return 0;
}
