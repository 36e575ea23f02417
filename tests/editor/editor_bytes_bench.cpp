// What typing costs the caller's line: the editor on the real kit over its
// fake machine, the bytes the caller receives counted per key. Two scripts
// that differ by one key give that key's cost exactly (everything else the
// run sends is the same in both).
//
//   editor_bytes_bench --benchmark_counters_tabular=true
//
// Counters: bytes_per_char (a character typed with the colours unchanged:
// 1), bytes_per_wrap (the key that moves a word of five to the next row:
// the character, then per moved character and per blank behind it a cursor
// move and the byte), bytes_per_key (a whole typed page, wraps included),
// paste_bytes_per_char (ten pasted lines, CR between them: each line's
// move to the next row's start).
#include <benchmark/benchmark.h>

#include <string>

#include "common/bulletins.h"
#include "door/door.h"
#include "door/editor.h"
#include "tests/support/kit_rig.h"
#include "tests/support/paste.h"

namespace tkw::door {
namespace {

// The whole run's bytes to the caller for a script of keys typed one by
// one, ended by Ctrl-A and the answer y.
std::size_t SentFor(const std::string& keys) {
  testing::KitRig rig(true);
  rig.state.Bulletin = NewBulletinRecord();
  for (char c : keys) rig.Keys(std::string(1, c));
  rig.Keys("\x01");
  rig.Keys("y");
  rig.Run([&] { EditText(rig.state); });
  return rig.platform.line.sent.size();
}

// A page of prose: words of three to nine letters, typed on until the
// window's 13 rows have wrapped full.
std::string Page() {
  static const char* words[] = {"the", "bulletin", "board", "callers", "write", "notes", "nightly", "sysop", "door"};
  std::string page;
  for (int i = 0; page.size() < 13 * 76; ++i) {
    page += words[i % 9];
    page += ' ';
  }
  return page;
}

void BM_TypedCharacter(benchmark::State& state) {
  const std::string base(20, 'a');
  std::size_t cost = 0;
  for (auto _ : state) {
    cost = SentFor(base + "b") - SentFor(base);
    benchmark::DoNotOptimize(cost);
  }
  state.counters["bytes_per_char"] = static_cast<double>(cost);
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMillisecond);

void BM_Wrap(benchmark::State& state) {
  // Words up to a blank in column 73, then "hello" whose "o" lands in the
  // last typing column (78) and wraps: five letters and the edge blank move.
  std::string base;
  while (base.size() < 73) base += "xxxxx ";
  base.resize(73);
  base.back() = ' ';
  base += "hell";
  std::size_t cost = 0;
  for (auto _ : state) {
    cost = SentFor(base + "o") - SentFor(base);
    benchmark::DoNotOptimize(cost);
  }
  state.counters["bytes_per_wrap"] = static_cast<double>(cost);
}
BENCHMARK(BM_Wrap)->Unit(benchmark::kMillisecond);

void BM_TypedPage(benchmark::State& state) {
  const std::string page = Page();
  std::size_t cost = 0;
  for (auto _ : state) {
    cost = SentFor(page) - SentFor("");
    benchmark::DoNotOptimize(cost);
  }
  state.counters["keys"] = static_cast<double>(page.size());
  state.counters["bytes_per_key"] = static_cast<double>(cost) / static_cast<double>(page.size());
}
BENCHMARK(BM_TypedPage)->Unit(benchmark::kMillisecond);

// Ten pasted lines, CR between them: shorter than the window (arg 0), where
// all that is not the text itself is the moves to each next row; or the
// paste of the paste tests (arg 1), three of whose lines wrap.
void BM_TenLinePaste(benchmark::State& state) {
  std::string paste;
  if (state.range(0) == 0) {
    for (int i = 0; i < 10; ++i) {
      if (!paste.empty()) paste += '\r';
      paste += "Pasted line " + std::to_string(i) + " of the text, as a caller copies it from another window.";
    }
  } else {
    paste = ::tkw::testing::TenLinePaste();
  }
  // Against the paste's first character alone, so that both runs end on
  // the same question for a changed text.
  std::size_t cost = 0;
  for (auto _ : state) {
    cost = SentFor(paste) - SentFor(paste.substr(0, 1));
    benchmark::DoNotOptimize(cost);
  }
  state.counters["chars"] = static_cast<double>(paste.size() - 1);
  state.counters["paste_bytes_per_char"] = static_cast<double>(cost) / static_cast<double>(paste.size() - 1);
}
BENCHMARK(BM_TenLinePaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tkw::door

BENCHMARK_MAIN();
