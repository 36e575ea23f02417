// What one echoed key costs the caller's line: with the colours unchanged,
// exactly the key's byte, however many keys are typed.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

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
  DoorKit kit{platform, RealFileSystem()};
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

// A key the caller types, taken by DoorGetKey and echoed with DoorWrite as
// the editor does. In CP437 the echo is the key's byte; in UTF-8 mode the
// character comes back in its UTF-8 form, never longer than it was typed.
void BM_EchoTypedKey(benchmark::State& state) {
  static const struct {
    const char* label;
    bool utf8;
    const char* typed;
  } kKeys[] = {{"cp437 ascii", false, "k"},
               {"cp437 e acute", false, "\x82"},
               {"utf8 ascii", true, "k"},
               {"utf8 e acute", true, "\xC3\xA9"},
               {"utf8 box drawing", true, "\xE2\x94\x80"}};
  const auto& key = kKeys[state.range(0)];
  state.SetLabel(key.label);
  RemoteCaller caller;
  caller.kit.DoorCallerUtf8 = key.utf8;
  int64_t keys = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    caller.platform.line.Send(key.typed);
    const uint8_t c = caller.kit.DoorGetKey().Key.code();
    caller.kit.DoorWrite({11, 0}, std::string(1, static_cast<char>(c)));
    ++keys;
    bytes += caller.TakeSent();
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(keys);
  state.counters["typed_bytes"] = static_cast<double>(std::string_view(key.typed).size());
}
BENCHMARK(BM_EchoTypedKey)->DenseRange(0, 4);

// The UTF-8 check at the start: the fake clock's milliseconds it waits,
// nothing when the terminal answers, the 500 ms limit when it does not.
void BM_Utf8Check(benchmark::State& state) {
  const bool answers = state.range(0) != 0;
  state.SetLabel(answers ? "terminal answers" : "no answer");
  int64_t waited = 0;
  for (auto _ : state) {
    RemoteCaller caller;
    if (answers) caller.platform.line.cursor_report = "\x1b[5;2R";
    const int64_t start = caller.platform.clock.now_ms();
    benchmark::DoNotOptimize(caller.kit.DoorProbeUtf8());
    waited = caller.platform.clock.now_ms() - start;
  }
  state.counters["waited_ms"] = static_cast<double>(waited);
}
BENCHMARK(BM_Utf8Check)->Arg(1)->Arg(0);

}  // namespace
}  // namespace tkw::doorkit

BENCHMARK_MAIN();
