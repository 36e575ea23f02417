// What the renderer sends the terminal: a full redraw sends each cell once,
// and a step that changes k cells sends only those k cells. The counters
// report bytes and cells per iteration.
#include <benchmark/benchmark.h>

#include <random>

#include "screen/renderer.h"
#include "screen/screen.h"

namespace tkw::screen {
namespace {

// A screen like the setup's menu: a coloured background, a box, text.
Screen MenuLikeScreen() {
  Screen s;
  s.Fill({1, 1, 80, 24}, ' ', Attr(1, 3));
  s.Fill({1, 25, 80, 25}, ' ', Attr(14, 2));
  s.Box({29, 8, 52, 18}, BoxStyle::kSolid, {14, 1}, true);
  s.WriteAt({36, 9}, {15, 1}, "Main Menu");
  s.WriteAt({25, 25}, {14, 2}, "Tackwright Setup 1.50   <ESC> to Quit");
  return s;
}

void BM_FullRedraw(benchmark::State& state) {
  const Screen s = MenuLikeScreen();
  StringSink out;
  Renderer r(&out, state.range(0) != 0 ? Charset::kUtf8 : Charset::kCp437);
  size_t bytes = 0;
  int cells = 0;
  for (auto _ : state) {
    r.Invalidate();
    bytes += r.Flush(s);
    cells += r.last_cells_sent();
    out.Clear();
  }
  state.counters["bytes_per_redraw"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["cells_per_redraw"] = benchmark::Counter(cells, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1);

// One idle step: k cells at scattered places change, then a flush.
void BM_IdleStep(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  Screen s = MenuLikeScreen();
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  out.Clear();
  std::mt19937 rng(1);
  size_t bytes = 0;
  int cells = 0;
  uint8_t letter = 'A';
  for (auto _ : state) {
    for (int i = 0; i < k; ++i) {
      // Distinct cells in one step, each given a character it does not hold.
      const int index = static_cast<int>((rng() % (kCellCount / k)) * k + i);
      const int column = index % kColumns + 1, row = index / kColumns + 1;
      do {
        letter = letter == 'Z' ? 'A' : static_cast<uint8_t>(letter + 1);
      } while (s.At({column, row}).ch == letter);
      s.PutChar({column, row}, letter, Attr(15, 3));
    }
    bytes += r.Flush(s);
    cells += r.last_cells_sent();
    out.Clear();
  }
  state.counters["bytes_per_step"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["cells_per_step"] = benchmark::Counter(cells, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleStep)->Arg(1)->Arg(3)->Arg(6)->Arg(20)->Arg(100);

// The menu's wandering letters: three letters written and flushed, then the
// three cells put back and flushed.
void BM_WanderingLetters(benchmark::State& state) {
  Screen s = MenuLikeScreen();
  StringSink out;
  Renderer r(&out, Charset::kUtf8);
  r.Flush(s);
  out.Clear();
  int x = 10, y = 4, dx = 1, dy = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    const SavedScreen under = s.Save();
    s.WriteAt({x, y}, {15, 3}, "TKW");
    bytes += r.Flush(s);
    s.RestoreRect(under, {x, y, x + 2, y});
    bytes += r.Flush(s);
    out.Clear();
    if (x + dx < 1 || x + dx > 78) dx = -dx;
    if (y + dy < 1 || y + dy > 24) dy = -dy;
    x += dx;
    y += dy;
  }
  state.counters["bytes_per_step"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WanderingLetters);

}  // namespace
}  // namespace tkw::screen

BENCHMARK_MAIN();
