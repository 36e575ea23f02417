#include "term/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <string>

namespace tkw::term {

int64_t SteadyClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ReadResult FdByteSource::Read(uint8_t* buf, size_t cap, int timeout_ms, size_t* got, int* error) {
  *got = 0;
  pollfd p{};
  p.fd = fd_;
  p.events = POLLIN;
  int r;
  do {
    r = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    *error = errno;
    return ReadResult::kError;
  }
  if (r == 0) return ReadResult::kTimeout;
  if ((p.revents & POLLNVAL) != 0) {
    *error = EBADF;
    return ReadResult::kError;
  }
  // POLLHUP with data still queued: read the data first, the end comes next.
  ssize_t n;
  do {
    n = ::read(fd_, buf, cap);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    *got = static_cast<size_t>(n);
    return ReadResult::kData;
  }
  if (n == 0) return ReadResult::kEof;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::kTimeout;
  // A pseudo-terminal whose other side has closed reads as EIO.
  if (errno == EIO) return ReadResult::kEof;
  *error = errno;
  return ReadResult::kError;
}

DelMeaning DelMeaningOfTerminalName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto starts = [&lower](std::string_view prefix) { return lower.rfind(prefix, 0) == 0; };
  for (std::string_view bbs : {"syncterm", "ansi-bbs", "cterm", "pcansi", "pc-ansi"}) {
    if (starts(bbs)) return DelMeaning::kDelete;
  }
  for (std::string_view unix_kind : {"xterm", "putty", "rxvt", "screen", "tmux", "linux", "vte", "gnome", "konsole",
                                     "alacritty", "kitty", "foot", "wezterm", "iterm", "st-", "mintty"}) {
    if (starts(unix_kind)) return DelMeaning::kBackspace;
  }
  return DelMeaning::kFirstEraseDecides;
}

KeyReader::KeyReader(const MonotonicClock* clock, bool utf8, int esc_timeout_ms)
    : KeyReader(clock, DecodeOptions{.utf8 = utf8}, esc_timeout_ms) {}

KeyReader::KeyReader(const MonotonicClock* clock, const DecodeOptions& options, int esc_timeout_ms,
                     int sequence_limit_ms)
    : clock_(clock),
      options_(options),
      del_meaning_(options.del_is_delete ? DelMeaning::kDelete : DelMeaning::kBackspace),
      esc_timeout_ms_(esc_timeout_ms),
      sequence_limit_ms_(sequence_limit_ms) {}

void KeyReader::set_del_meaning(DelMeaning meaning) {
  del_meaning_ = meaning;
  options_.del_is_delete = meaning == DelMeaning::kDelete;
}

void KeyReader::Feed(const uint8_t* data, size_t len) {
  if (len == 0) return;
  Settle();
  if (HoldingKeys()) {
    held_.insert(held_.end(), data, data + len);
    if (awaiting_) LookForReply();
    return;
  }
  Append(data, len);
}

void KeyReader::Append(const uint8_t* data, size_t len) {
  if (len == 0) return;
  Compact();
  const int64_t now = clock_->NowMs();
  if (buffer_.empty()) pending_since_ms_ = now;
  const size_t at = buffer_.size();
  buffer_.insert(buffer_.end(), data, data + len);
  if (options_.utf8_letters && !options_.utf8) {
    // What arrived in this read is judged as a whole: a letter a UTF-8
    // terminal typed comes in one piece.
    buffer_.resize(at + Utf8LettersToCp437(buffer_.data() + at, len));
  }
  last_byte_ms_ = now;
}

void KeyReader::AwaitCursorReply(int hold_ms, int answer_ms) {
  const int64_t now = clock_->NowMs();
  awaiting_ = true;
  replied_ = false;
  hold_until_ms_ = now + std::max(hold_ms, 0);
  answer_until_ms_ = now + std::max(answer_ms, 0);
  options_.cursor_reports = true;
}

bool KeyReader::HoldingKeys() const {
  // An answer that came holds what came with it until it is taken.
  return (awaiting_ && clock_->NowMs() < hold_until_ms_) || (replied_ && !held_.empty());
}

void KeyReader::Settle() {
  if (awaiting_ && clock_->NowMs() > answer_until_ms_) {
    awaiting_ = false;
    options_.cursor_reports = false;
  }
  if (held_.empty() || HoldingKeys()) return;
  // What was held goes to the decoder as one read, in the character set
  // known by now.
  std::vector<uint8_t> held;
  held.swap(held_);
  look_from_ = 0;
  look_after_cr_ = false;
  Append(held.data(), held.size());
}

void KeyReader::LookForReply() {
  DecodeOptions look = options_;
  look.cursor_reports = true;
  while (look_from_ < held_.size()) {
    const uint8_t* data = held_.data() + look_from_;
    const size_t len = held_.size() - look_from_;
    const bool after_cr = look_after_cr_;
    look_after_cr_ = data[0] == '\r';
    if (after_cr && data[0] == 0 && options_.doorway) {
      ++look_from_;  // a telnet line end's NUL, as the decoder skips it
      continue;
    }
    KeyEvent event;
    size_t used = 0;
    const Match m = DecodeKey(data, len, look, &event, &used);
    if (m == Match::kPartial) return;  // the rest may come in the next read
    if (m == Match::kComplete && event.what == EventKind::kCursorReport) {
      const auto at = held_.begin() + static_cast<std::ptrdiff_t>(look_from_);
      held_.erase(at, at + static_cast<std::ptrdiff_t>(used));
      Answered(event);
      return;
    }
    look_from_ += std::max<size_t>(used, 1);
  }
}

void KeyReader::Answered(const KeyEvent& report) {
  awaiting_ = false;
  options_.cursor_reports = false;
  replied_ = true;
  reply_ = CursorPosition{report.row, report.column};
}

bool KeyReader::TakeCursorReply(CursorPosition* at) {
  if (!replied_) return false;
  replied_ = false;
  *at = reply_;
  return true;
}

bool KeyReader::TimedOut() const {
  // A slow link spreads a sequence over packets: the wait runs from the
  // latest byte, within a bound on the whole.
  const int64_t now = clock_->NowMs();
  return now - last_byte_ms_ >= esc_timeout_ms_ || now - pending_since_ms_ >= sequence_limit_ms_;
}

void KeyReader::Compact() {
  if (start_ == 0) return;
  if (start_ >= buffer_.size()) {
    buffer_.clear();
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
  }
  start_ = 0;
}

bool KeyReader::Decode(bool at_timeout, KeyEvent* key) {
  while (start_ < buffer_.size()) {
    const uint8_t* data = buffer_.data() + start_;
    const size_t len = buffer_.size() - start_;
    if (del_meaning_ == DelMeaning::kFirstEraseDecides && (data[0] == 8 || data[0] == 0x7F)) {
      set_del_meaning(data[0] == 8 ? DelMeaning::kDelete : DelMeaning::kBackspace);
    }
    const bool after_cr = after_cr_;
    after_cr_ = data[0] == '\r';
    if (after_cr && data[0] == 0 && options_.doorway) {
      // CR NUL is a telnet line end, as a line that was not cleaned of
      // telnet may still carry it: the NUL starts no Doorway key.
      ++start_;
      continue;
    }
    size_t used = 0;
    Match m = DecodeKey(data, len, options_, key, &used);
    if (m == Match::kPartial) {
      if (!at_timeout) return false;
      m = DecodeKeyAtTimeout(data, len, options_, key, &used);
      // Past its time-out a sequence is read once: what it leaves waits anew.
      at_timeout = false;
    }
    // Every answer but kPartial consumes at least one byte, so this ends.
    start_ += std::max<size_t>(used, 1);
    pending_since_ms_ = last_byte_ms_;
    if (m == Match::kComplete && key->what == EventKind::kCursorReport) {
      Answered(*key);
      return false;
    }
    if (m == Match::kComplete) return true;
  }
  return false;
}

bool KeyReader::Next(KeyEvent* key) {
  Settle();
  if (HoldingKeys()) return false;
  return Decode(TimedOut() || ended_, key);
}

int KeyReader::MillisToEscTimeout() const {
  if (!held_.empty()) {
    // Held keys are read once the answer's wait is over.
    if (replied_ || !awaiting_) return 0;
    return static_cast<int>(std::clamp<int64_t>(hold_until_ms_ - clock_->NowMs(), 0, esc_timeout_ms_));
  }
  if (start_ >= buffer_.size()) return -1;
  const int64_t left =
      std::min(last_byte_ms_ + esc_timeout_ms_, pending_since_ms_ + sequence_limit_ms_) - clock_->NowMs();
  return static_cast<int>(std::clamp<int64_t>(left, 0, esc_timeout_ms_));
}

KeyReadResult ReadKey(KeyReader* reader, ByteSource* source, int timeout_ms, KeyEvent* key, int* error) {
  const int64_t deadline = timeout_ms < 0 ? -1 : reader->clock_->NowMs() + timeout_ms;
  uint8_t chunk[256];
  // Even a zero time-out looks at the source once: "is a key there now?"
  bool looked = false;
  for (;;) {
    if (reader->Next(key)) return KeyReadResult::kKey;
    if (reader->ended()) return KeyReadResult::kEof;
    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - reader->clock_->NowMs();
      if (left <= 0 && looked) return KeyReadResult::kTimeout;
      wait = static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
    }
    looked = true;
    const int esc = reader->MillisToEscTimeout();
    if (esc >= 0 && (wait < 0 || esc < wait)) wait = esc;
    size_t got = 0;
    int err = 0;
    switch (source->Read(chunk, sizeof chunk, wait, &got, &err)) {
      case ReadResult::kData:
        reader->Feed(chunk, got);
        break;
      case ReadResult::kTimeout:
        break;
      case ReadResult::kEof:
        reader->FeedEnd();
        break;
      case ReadResult::kError:
        if (error != nullptr) *error = err;
        return KeyReadResult::kError;
    }
  }
}


void KeyReader::Purge() {
  buffer_.clear();
  start_ = 0;
  after_cr_ = false;
  held_.clear();
  look_from_ = 0;
  look_after_cr_ = false;
}

std::string KeyReader::TakeUndecoded() {
  std::string bytes(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), buffer_.end());
  bytes.append(held_.begin(), held_.end());
  Purge();
  return bytes;
}

}  // namespace tkw::term
