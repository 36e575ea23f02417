// Throughput of the console paths that run on every key and every write.
#include <benchmark/benchmark.h>

#include <string>

#include "term/cp437.h"
#include "term/keys.h"

namespace {

std::string SampleScreen() {
  std::string s;
  for (int row = 1; row <= 25; ++row) {
    s += "\x1b[" + std::to_string(row) + ";1H\x1b[0;1;37;44m";
    for (int col = 0; col < 80; ++col) s.push_back(static_cast<char>(col % 2 ? 0xC4 : 'a'));
  }
  return s;
}

void BM_Cp437ToUtf8FullScreen(benchmark::State& state) {
  const std::string screen = SampleScreen();
  std::string out;
  for (auto _ : state) {
    out.clear();
    tkw::term::Cp437ToUtf8Stream stream;
    stream.Convert(screen, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
}
BENCHMARK(BM_Cp437ToUtf8FullScreen);

void BM_DecodeKeys(benchmark::State& state) {
  const std::string keys = "abc\x1b[1;5D\x1bOP\x1b[3~\xc3\xa9\x1b[<0;10;5M";
  const auto* data = reinterpret_cast<const uint8_t*>(keys.data());
  for (auto _ : state) {
    size_t pos = 0;
    while (pos < keys.size()) {
      tkw::term::KeyEvent event;
      size_t used = 0;
      tkw::term::DecodeKey(data + pos, keys.size() - pos, true, &event, &used);
      benchmark::DoNotOptimize(event);
      pos += used;
    }
  }
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
