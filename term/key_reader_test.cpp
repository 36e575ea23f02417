#include "term/key_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tkw::term {
namespace {

class FakeClock final : public MonotonicClock {
 public:
  int64_t NowMs() const override { return now_; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 1000;
};

// Hands out scripted chunks; waiting for input moves the fake clock on by
// the time the reader was prepared to wait, as a real poll() would take.
class ScriptedSource final : public ByteSource {
 public:
  explicit ScriptedSource(FakeClock* clock) : clock_(clock) {}

  struct Step {
    int64_t delay_ms;  // time before the chunk arrives
    std::string bytes;  // empty: the input ends
  };
  void Add(int64_t delay_ms, std::string bytes) { steps_.push_back({delay_ms, std::move(bytes)}); }

  ReadResult Read(uint8_t* buf, size_t cap, int timeout_ms, size_t* got, int*) override {
    ++reads;
    waits.push_back(timeout_ms);
    *got = 0;
    if (steps_.empty()) {
      if (timeout_ms < 0) return ReadResult::kEof;  // would hang forever
      clock_->Advance(timeout_ms);
      return ReadResult::kTimeout;
    }
    Step& step = steps_.front();
    if (timeout_ms >= 0 && step.delay_ms > timeout_ms) {
      clock_->Advance(timeout_ms);
      step.delay_ms -= timeout_ms;
      return ReadResult::kTimeout;
    }
    clock_->Advance(step.delay_ms);
    step.delay_ms = 0;
    if (step.bytes.empty()) {
      steps_.pop_front();
      return ReadResult::kEof;
    }
    const size_t n = std::min(cap, step.bytes.size());
    std::copy(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n), buf);
    step.bytes.erase(0, n);
    if (step.bytes.empty()) steps_.pop_front();
    *got = n;
    return ReadResult::kData;
  }

  int reads = 0;
  std::vector<int> waits;

 private:
  FakeClock* clock_;
  std::deque<Step> steps_;
};

class KeyReaderTest : public testing::Test {
 protected:
  FakeClock clock_;
  ScriptedSource source_{&clock_};
  KeyReader reader_{&clock_, true};
  KeyEvent event_;
};

TEST_F(KeyReaderTest, LoneEscBecomesTheEscKeyAfterTheTimeout) {
  source_.Add(0, "\x1b");
  const int64_t start = clock_.NowMs();
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key, Key::Char(27));
  EXPECT_EQ(clock_.NowMs() - start, KeyReader::kEscTimeoutMs);
}

TEST_F(KeyReaderTest, SequenceSplitWithinTheTimeoutIsOneKey) {
  source_.Add(0, "\x1b");
  source_.Add(20, "[");
  source_.Add(20, "1;5");
  source_.Add(49, "D");
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key, Key::Extended(scan::kCtrlLeft));
}

TEST_F(KeyReaderTest, BytesAfterTheTimeoutAreNewKeys) {
  source_.Add(0, "\x1b");
  source_.Add(80, "[A");
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 27);
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key, Key::Char('['));
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 'A');
}

TEST_F(KeyReaderTest, AltLetterAndKeysInOneRead) {
  source_.Add(0, "\x1b" "dx\x1b[3~\x1bOP");
  const uint8_t expected[][2] = {{1, scan::kAltD}, {0, 'x'}, {1, scan::kDel}, {1, scan::kF1}};
  for (const auto& e : expected) {
    ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
    EXPECT_EQ(event_.key, e[0] ? Key::Extended(e[1]) : Key::Char(e[1]));
  }
  EXPECT_EQ(source_.reads, 1);
}

TEST_F(KeyReaderTest, UnknownSequencesAreSkipped) {
  source_.Add(0, "\x1b[200~hi\x1b[201~");
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 'h');
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 'i');
  EXPECT_EQ(ReadKey(&reader_, &source_, 100, &event_), KeyReadResult::kTimeout);
}

TEST_F(KeyReaderTest, TimeoutWithNothingTyped) {
  const int64_t start = clock_.NowMs();
  EXPECT_EQ(ReadKey(&reader_, &source_, 100, &event_), KeyReadResult::kTimeout);
  EXPECT_EQ(clock_.NowMs() - start, 100);
  EXPECT_EQ(ReadKey(&reader_, &source_, 0, &event_), KeyReadResult::kTimeout);
}

TEST_F(KeyReaderTest, ZeroTimeoutStillLooksAtTheSource) {
  source_.Add(0, "a\x1b");
  ASSERT_EQ(ReadKey(&reader_, &source_, 0, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 'a');
  // The ESC has not waited its 50 ms yet: no key now, and no time passes.
  const int64_t start = clock_.NowMs();
  EXPECT_EQ(ReadKey(&reader_, &source_, 0, &event_), KeyReadResult::kTimeout);
  EXPECT_EQ(clock_.NowMs(), start);
  EXPECT_EQ(source_.waits.back(), 0);
}

TEST_F(KeyReaderTest, PendingEscDecidesBeforeTheCallersTimeout) {
  // The caller waits at most 20 ms at a time (a kit's 100 ms wake-up works
  // the same way): the ESC still turns into a key once 50 ms have passed.
  source_.Add(0, "\x1b");
  int waited = 0;
  KeyReadResult r;
  while ((r = ReadKey(&reader_, &source_, 20, &event_)) == KeyReadResult::kTimeout) ++waited;
  ASSERT_EQ(r, KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 27);
  EXPECT_GE(waited, 2);
  for (int w : source_.waits) EXPECT_LE(w, 20);
}

TEST_F(KeyReaderTest, EndOfInputFlushesThePendingBytesFirst) {
  source_.Add(0, "a\x1b");
  source_.Add(10, "");
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 'a');
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 27);
  EXPECT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kEof);
  EXPECT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kEof);
}

TEST_F(KeyReaderTest, FeedAndNextForAnOwnPollLoop) {
  EXPECT_EQ(reader_.MillisToEscTimeout(), -1);
  const std::string bytes = "\x1b";
  reader_.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_FALSE(reader_.Next(&event_));
  EXPECT_EQ(reader_.MillisToEscTimeout(), 50);
  clock_.Advance(30);
  EXPECT_FALSE(reader_.Next(&event_));
  EXPECT_EQ(reader_.MillisToEscTimeout(), 20);
  clock_.Advance(20);
  EXPECT_EQ(reader_.MillisToEscTimeout(), 0);
  ASSERT_TRUE(reader_.Next(&event_));
  EXPECT_EQ(event_.key.code(), 27);
  EXPECT_FALSE(reader_.HasBuffered());
  EXPECT_EQ(reader_.MillisToEscTimeout(), -1);
}

TEST_F(KeyReaderTest, PurgeDropsEverything) {
  const std::string bytes = "abc\x1b[";
  reader_.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(reader_.Next(&event_));
  reader_.Purge();
  EXPECT_FALSE(reader_.HasBuffered());
  clock_.Advance(100);
  EXPECT_FALSE(reader_.Next(&event_));
}

TEST_F(KeyReaderTest, Utf8CharacterSplitAcrossReads) {
  source_.Add(0, "\xe2");
  source_.Add(10, "\x95");
  source_.Add(10, "\x90");
  ASSERT_EQ(ReadKey(&reader_, &source_, 5000, &event_), KeyReadResult::kKey);
  EXPECT_EQ(event_.key.code(), 0xCD);  // ═
}

// The answer to a cursor position request, as a caller's line reads it:
// CP437 with UTF-8 letters taken, until the answer says UTF-8.
class CursorReplyTest : public testing::Test {
 protected:
  void Feed(std::string_view bytes) { reader_.Feed(bytes); }
  std::vector<int> Keys() {
    std::vector<int> got;
    KeyEvent event;
    while (reader_.Next(&event)) got.push_back(event.key.extended() ? -event.key.code() : event.key.code());
    return got;
  }

  FakeClock clock_;
  KeyReader reader_{&clock_, DecodeOptions{.alt_letters = false, .doorway = true, .utf8_letters = true}};
  CursorPosition at_;
};

// Split across reads, with keys on both sides: the keys wait for the
// answer and are read in the character set it tells; none of it is a key.
TEST_F(CursorReplyTest, AnswerSplitAcrossReadsHoldsTheKeysAroundIt) {
  reader_.AwaitCursorReply(500, 10500);
  Feed("\xC3\xA9\x1b[1");
  EXPECT_EQ(Keys(), std::vector<int>{});
  EXPECT_FALSE(reader_.TakeCursorReply(&at_));
  clock_.Advance(100);
  Feed("2;2Rx");
  ASSERT_TRUE(reader_.TakeCursorReply(&at_));
  EXPECT_EQ(at_.row, 12);
  EXPECT_EQ(at_.column, 2);
  EXPECT_FALSE(reader_.TakeCursorReply(&at_)) << "an answer is handed out once";
  reader_.set_utf8(true);
  EXPECT_EQ(Keys(), (std::vector<int>{0x82, 'x'}));
}

// Past the hold the keys are read as they come; an answer within its time
// still answers and stops the keys once, so that what follows it is read
// in the character set it tells. The first answer is the only one.
TEST_F(CursorReplyTest, LateAnswerBetweenKeys) {
  reader_.AwaitCursorReply(500, 10500);
  clock_.Advance(600);
  Feed("a\x1b[3;2Rb");
  EXPECT_EQ(Keys(), std::vector<int>{'a'});
  ASSERT_TRUE(reader_.TakeCursorReply(&at_));
  EXPECT_EQ(at_.column, 2);
  reader_.set_utf8(true);
  Feed("\xC3\xA9");
  EXPECT_EQ(Keys(), (std::vector<int>{'b', 0x82}));
  Feed("\x1b[1;2R");
  EXPECT_EQ(Keys(), std::vector<int>{-(scan::kShiftF1 + 2)});
  EXPECT_FALSE(reader_.TakeCursorReply(&at_));
}

// No answer in time: the held keys come when the hold is over, and long
// after the request a report of the answer's form is a key (xterm's
// Shift-F3), as it is when nothing was asked.
TEST_F(CursorReplyTest, NoAnswerInTime) {
  reader_.AwaitCursorReply(500, 10500);
  Feed("ab");
  EXPECT_EQ(Keys(), std::vector<int>{});
  EXPECT_TRUE(reader_.HoldingKeys());
  EXPECT_GT(reader_.MillisToEscTimeout(), 0);
  clock_.Advance(500);
  EXPECT_FALSE(reader_.HoldingKeys());
  EXPECT_EQ(reader_.MillisToEscTimeout(), 0);
  EXPECT_EQ(Keys(), (std::vector<int>{'a', 'b'}));
  clock_.Advance(10001);
  Feed("\x1b[1;2Rc");
  EXPECT_EQ(Keys(), (std::vector<int>{-(scan::kShiftF1 + 2), 'c'}));
  EXPECT_FALSE(reader_.TakeCursorReply(&at_));
}

// The local terminal's check hands what was typed around the answer, as it
// came, to the reader that takes the terminal over.
TEST_F(CursorReplyTest, UndecodedBytesAreHandedOnWithoutTheAnswer) {
  reader_.AwaitCursorReply(500, 500);
  Feed("a\x1b[7;3R\x1b[");
  ASSERT_TRUE(reader_.TakeCursorReply(&at_));
  EXPECT_EQ(at_.column, 3);
  EXPECT_EQ(reader_.TakeUndecoded(), "a\x1b[");
  EXPECT_FALSE(reader_.HasBuffered());
}

// A terminal not known by name tells what its DEL is by its first erase
// byte: SyncTERM's Backspace is 8 and its Delete DEL; PuTTY's Backspace is
// DEL, and its Ctrl-Backspace (8) later changes nothing.
TEST(KeyReaderDelTest, FirstEraseByteDecidesWhatDelIs) {
  const struct {
    const char* terminal;
    DelMeaning meaning;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"SyncTERM", DelMeaning::kFirstEraseDecides, "ab\x08\x7f\x7f",
       {Key::Char('a'), Key::Char('b'), Key::Char(8), Key::Extended(scan::kDel), Key::Extended(scan::kDel)}},
      {"PuTTY", DelMeaning::kFirstEraseDecides, "ab\x7f\x08\x7f",
       {Key::Char('a'), Key::Char('b'), Key::Char(8), Key::Char(8), Key::Char(8)}},
      {"known ANSI-BBS", DelMeaning::kDelete, "\x7f\x08", {Key::Extended(scan::kDel), Key::Char(8)}},
      {"known xterm", DelMeaning::kBackspace, "\x08\x7f", {Key::Char(8), Key::Char(8)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    FakeClock clock;
    KeyReader reader(&clock, DecodeOptions{.alt_letters = false});
    reader.set_del_meaning(c.meaning);
    reader.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    std::vector<Key> got;
    KeyEvent event;
    while (reader.Next(&event)) got.push_back(event.key);
    EXPECT_EQ(got, c.keys);
  }
}

TEST(FdByteSourceTest, ReadsAPipeAndSeesItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FdByteSource source(fds[0]);
  uint8_t buf[16];
  size_t got = 0;
  int err = 0;
  EXPECT_EQ(source.Read(buf, sizeof buf, 0, &got, &err), ReadResult::kTimeout);
  ASSERT_EQ(write(fds[1], "\x1b[A", 3), 3);
  SteadyClock clock;
  KeyReader reader(&clock, false);
  KeyEvent event;
  ASSERT_EQ(ReadKey(&reader, &source, 20000, &event), KeyReadResult::kKey);
  EXPECT_EQ(event.key.code(), scan::kUp);
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  close(fds[1]);
  ASSERT_EQ(ReadKey(&reader, &source, 20000, &event), KeyReadResult::kKey);
  EXPECT_EQ(event.key.code(), 27);
  EXPECT_EQ(ReadKey(&reader, &source, 20000, &event), KeyReadResult::kEof);
  close(fds[0]);
}

TEST(FdByteSourceTest, AClosedDescriptorIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  FdByteSource source(fds[0]);
  uint8_t buf[4];
  size_t got = 0;
  int err = 0;
  EXPECT_EQ(source.Read(buf, sizeof buf, 0, &got, &err), ReadResult::kError);
  EXPECT_EQ(err, EBADF);
}

}  // namespace
}  // namespace tkw::term
