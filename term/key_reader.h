// Reading keys from a terminal: bytes arrive in pieces, a key's escape
// sequence may be split between two reads, and a lone ESC only becomes the
// Esc key once nothing has followed it for a moment. KeyReader keeps the
// bytes between reads and applies that rule against an injected clock, so
// the time-out is tested without waiting. A terminal's answers to what it
// was asked (where its cursor is) come on the same stream as the keys: the
// reader tells them apart in the same pass and hands each to its asker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/keys.h"

namespace tkw::term {

// Milliseconds from an arbitrary start that never goes backwards.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowMs() const = 0;
};

// The system's steady clock.
class SteadyClock final : public MonotonicClock {
 public:
  int64_t NowMs() const override;
};

enum class ReadResult : uint8_t {
  kData,     // *got > 0 bytes were read
  kTimeout,  // nothing arrived in time
  kEof,      // the other side is gone (end of file, hang-up)
  kError,    // a read failed: *error holds errno
};

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits at most timeout_ms (0: not at all; negative: without limit) for
  // input, then reads what is there, at most cap bytes.
  virtual ReadResult Read(uint8_t* buf, size_t cap, int timeout_ms, size_t* got, int* error) = 0;
};

// A file descriptor read with poll(): a terminal in raw mode, a pipe, a
// socket. The descriptor stays the caller's; it is not closed here.
class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  ReadResult Read(uint8_t* buf, size_t cap, int timeout_ms, size_t* got, int* error) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// What DEL (127) is from a terminal. xterm, PuTTY and the Linux console
// send it for Backspace and a sequence for Delete; ANSI-BBS terminals send
// 8 for Backspace and DEL for Delete.
enum class DelMeaning : uint8_t {
  kBackspace,
  kDelete,
  // Not known: the terminal's first erase byte tells. 8 first is an ANSI-
  // BBS terminal's Backspace, and every DEL after it its Delete; DEL first
  // is Backspace for good (a Ctrl-H or Ctrl-Backspace later changes
  // nothing).
  kFirstEraseDecides,
};

// What a terminal's name (a telnet client's terminal type, TERM) says of
// its DEL: the ANSI-BBS terminals' names (syncterm, ansi-bbs, cterm,
// pcansi) kDelete; xterm and its kind, PuTTY, rxvt, screen, tmux, the
// Linux console kBackspace; any other name (ansi, which both kinds send; a
// BBS's stand-in such as pc3) kFirstEraseDecides. Letter case is ignored.
DelMeaning DelMeaningOfTerminalName(std::string_view name);

// How a wait for a key from a ByteSource ended.
enum class KeyReadResult : uint8_t { kKey, kTimeout, kEof, kError };

class KeyReader;
// Waits up to timeout_ms (negative: without limit) for one key, feeding the
// reader from the source. At the end of the input, pending bytes are
// decoded first and kEof comes after them.
KeyReadResult ReadKey(KeyReader* reader, ByteSource* source, int timeout_ms, KeyEvent* key, int* error = nullptr);

// Where the cursor stood, as a terminal answers a position request
// (ESC [6n): 1-based.
struct CursorPosition {
  int row = 0;
  int column = 0;
};

// The keys of one terminal and its answers to what was asked of it, read in
// one pass over the bytes as they come. Feed is the one way in; Next hands
// out keys, TakeCursorReply the answer to whoever asked for it.
class KeyReader {
 public:
  static constexpr int kEscTimeoutMs = 50;
  // However slowly its bytes come, a sequence pending this long is read as
  // far as it got.
  static constexpr int kSequenceLimitMs = 2000;

  // utf8: the terminal sends UTF-8, which is decoded to CP437. The rest of
  // a sequence is awaited esc_timeout_ms from the latest byte.
  KeyReader(const MonotonicClock* clock, bool utf8, int esc_timeout_ms = kEscTimeoutMs);
  KeyReader(const MonotonicClock* clock, const DecodeOptions& options, int esc_timeout_ms = kEscTimeoutMs,
            int sequence_limit_ms = kSequenceLimitMs);

  // Adds bytes that arrived now.
  void Feed(const uint8_t* data, size_t len);
  void Feed(std::string_view bytes) { Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  // The input has ended: what is still pending counts as timed out.
  void FeedEnd() { ended_ = true; }
  bool ended() const { return ended_; }

  // The next complete key from the bytes fed so far, applying the ESC
  // time-out when the pending bytes have waited long enough. Unknown
  // sequences are dropped on the way. False when no key is ready yet,
  // while keys are held for an awaited answer, and once when the answer
  // came: whoever asked takes it (and may set the character set it tells)
  // before the keys after it are read.
  bool Next(KeyEvent* key);

  // Milliseconds until the pending bytes time out; -1 when nothing waits
  // for a time-out. A poll loop waits no longer than this.
  int MillisToEscTimeout() const;

  // A cursor position request has gone out. Its answer (ESC [ row ;
  // column R) is looked for in what comes next and is no key. Keys that
  // come with it, for up to hold_ms, wait undecoded: the answer may say in
  // which character set they are to be read. Until answer_ms after the
  // request a report of the answer's form is still the answer; later it is
  // a key's (xterm's Shift-F3 is ESC [1;2R). Only the first one answers.
  void AwaitCursorReply(int hold_ms, int answer_ms);
  // The answer, once it has come; each answer is handed out once. Keys
  // that came with it wait until it is taken.
  bool TakeCursorReply(CursorPosition* at);
  // Keys are held back for the awaited answer.
  bool HoldingKeys() const;

  // Throws away every byte not yet decoded; an answer still awaited is
  // awaited on.
  void Purge();
  // Takes out every byte not yet decoded, as it came: for a reader that
  // takes the terminal over.
  std::string TakeUndecoded();
  bool HasBuffered() const { return start_ < buffer_.size() || !held_.empty(); }
  void set_utf8(bool utf8) { options_.utf8 = utf8; }
  void set_del_meaning(DelMeaning meaning);
  DelMeaning del_meaning() const { return del_meaning_; }

 private:
  friend KeyReadResult ReadKey(KeyReader* reader, ByteSource* source, int timeout_ms, KeyEvent* key, int* error);
  bool Decode(bool at_timeout, KeyEvent* key);
  void Append(const uint8_t* data, size_t len);
  void Compact();
  // Ends the hold and the answer's time when their time has come, and
  // hands what was held to the decoder once nothing holds it.
  void Settle();
  // Looks for the answer in the held bytes, from where the last look
  // stopped, key by key as the decoder sees them.
  void LookForReply();
  void Answered(const KeyEvent& report);

  bool TimedOut() const;

  const MonotonicClock* clock_;
  DecodeOptions options_;
  DelMeaning del_meaning_ = DelMeaning::kBackspace;
  int esc_timeout_ms_;
  int sequence_limit_ms_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;             // first byte not yet decoded
  int64_t last_byte_ms_ = 0;     // when the latest bytes arrived
  int64_t pending_since_ms_ = 0;  // when the bytes at start_ began to wait
  bool ended_ = false;        // the source reported its end
  bool after_cr_ = false;     // the latest key read began with CR

  // The answer to a position request.
  bool awaiting_ = false;
  int64_t hold_until_ms_ = 0;
  int64_t answer_until_ms_ = 0;
  std::vector<uint8_t> held_;  // bytes held for the answer, as they came
  size_t look_from_ = 0;       // where in held_ the next look starts
  bool look_after_cr_ = false;
  bool replied_ = false;
  CursorPosition reply_;
};

}  // namespace tkw::term
