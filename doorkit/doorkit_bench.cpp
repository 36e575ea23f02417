// What one echoed key costs the caller's line: with the colours unchanged,
// exactly the key's byte, however many keys are typed.
#include <benchmark/benchmark.h>

#include <string>

#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"

namespace tkw::doorkit {
namespace {

// A remote ANSI caller on the fake line, with no local console, after a
// prompt in the colours the echo will use.
struct RemoteCaller {
  RemoteCaller() {
    platform.has_console = false;
    kit.DoorInit();
    kit.DoorLocalMode = false;
    kit.DoorAnsi = 1;
    kit.DoorFossilPresent();
    kit.DoorWrite({11, 0}, "Name: ");
    kit.DoorFlush();
    platform.line.sent.clear();
  }
  // Bytes the caller has received since the last call.
  size_t TakeSent() {
    kit.DoorFlush();
    const size_t n = platform.line.sent.size();
    platform.line.sent.clear();
    return n;
  }
  FakeDoorPlatform platform;
  DoorKit kit{platform};
};

void BM_EchoWithUnchangedColours(benchmark::State& state) {
  RemoteCaller caller;
  int64_t keys = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    caller.kit.DoorWrite({11, 0}, "k");
    if (++keys % 4096 == 0) bytes += caller.TakeSent();
  }
  bytes += caller.TakeSent();
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(keys);
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_EchoWithUnchangedColours);

// The same key with its colours changed every time, for comparison.
void BM_EchoWithChangingColours(benchmark::State& state) {
  RemoteCaller caller;
  int64_t keys = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    caller.kit.DoorWrite({(keys & 1) ? 11 : 14, 0}, "k");
    if (++keys % 4096 == 0) bytes += caller.TakeSent();
  }
  bytes += caller.TakeSent();
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(keys);
}
BENCHMARK(BM_EchoWithChangingColours);

// One key through DoorGetKey and DoorReadLine's echo: typed by the caller,
// echoed back at the cost of its byte.
void BM_ReadLineEcho(benchmark::State& state) {
  RemoteCaller caller;
  int64_t keys = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    caller.platform.line.Send("abcdefghij\r");
    benchmark::DoNotOptimize(caller.kit.DoorReadLine(0, false, 10));
    keys += 10;
    bytes += caller.TakeSent() - 2;  // less the CR LF that ends the line
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(keys);
}
BENCHMARK(BM_ReadLineEcho);

}  // namespace
}  // namespace tkw::doorkit

BENCHMARK_MAIN();
