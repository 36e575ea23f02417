// Many savers meeting at the data file's lock: 32 stores started at the same
// moment, each on its own open of the files as 32 door processes would
// have. What counts is the slowest saver's wait from the start to its
// bulletin stored, next to the same 32 stores queued on a plain blocking
// flock of another file (so the store's own lock is always free at once):
// waiting on the lock itself should cost next to nothing over that. The
// "Doors" pair does what a door with "Generate on exit" does: each store
// regenerates both display files under the lock, from what is then stored.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/generator.h"
#include "tests/support/data_file.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace tkw;
using Clock = std::chrono::steady_clock;

constexpr int kSavers = 32;

BulletinRecord Saved(int i) {
  return testing::StoredBulletin("Saver " + std::to_string(i), "Bulletin " + std::to_string(i));
}

// One round: kSavers threads released together, each storing one bulletin
// (queued first on a plain flock of `queue` when it is given), then
// regenerating the display files under the lock when cfg is given. Returns
// the slowest wait in milliseconds.
double Round(const std::string& data, const std::string& queue, const ConfigRecord* cfg, const std::string& home) {
  std::latch start(kSavers + 1);
  std::vector<double> waited(kSavers, 0);
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i) {
    savers.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto t0 = Clock::now();
      int fd = -1;
      if (!queue.empty()) {
        fd = ::open(queue.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::flock(fd, LOCK_EX);
      }
      StoreOptions o;
      Status generated;
      if (cfg != nullptr) {
        o.then_under_lock = [&] { generated = GenerateDisplayFiles(RealFileSystem(), *cfg, home, {}); };
      }
      const Status s = StoreBulletin(RealFileSystem(), data, Saved(i), o, nullptr);
      if (!generated.ok()) std::abort();
      if (fd >= 0) ::close(fd);
      if (!s.ok()) std::abort();
      waited[static_cast<std::size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    });
  }
  start.arrive_and_wait();
  for (std::thread& t : savers) t.join();
  return *std::max_element(waited.begin(), waited.end());
}

void Savers(benchmark::State& state, bool plain_queue, bool regenerate) {
  tkw::testing::ScratchDir dir;
  const std::string home = dir.path() + "/";
  const std::string data = dir / "BULLETIN.TKW";
  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  cfg.AnsiInputFile = home + "EXHEADER.ANS";
  cfg.AnsiOutputFile = home + "WELCOME1.ANS";
  cfg.AsciiOutputFile = home + "WELCOME1.ASC";
  tkw::testing::WriteBytes(cfg.AnsiInputFile, "\x1b[1;34;40m  From:\r\n    To:\r\n\r\n Subject:\r\n");
  std::vector<BulletinRecord> board;
  for (int i = 0; i < 100; ++i) board.push_back(Saved(1000 + i));
  double slowest = 0;
  double total = 0;
  int rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tkw::testing::WriteBytes(data, tkw::testing::DataFileOf(board));
    state.ResumeTiming();
    const double w = Round(data, plain_queue ? dir / "QUEUE" : std::string(), regenerate ? &cfg : nullptr, home);
    slowest = std::max(slowest, w);
    total += w;
    ++rounds;
  }
  state.counters["slowest_wait_ms"] = slowest;
  state.counters["mean_slowest_ms"] = rounds > 0 ? total / rounds : 0;
}

void BM_ThirtyTwoSaversOnTheDataFilesLock(benchmark::State& state) { Savers(state, false, false); }
void BM_ThirtyTwoSaversQueuedOnAPlainBlockingLock(benchmark::State& state) { Savers(state, true, false); }
void BM_ThirtyTwoDoorsRegeneratingOnTheDataFilesLock(benchmark::State& state) { Savers(state, false, true); }
void BM_ThirtyTwoDoorsRegeneratingQueuedOnAPlainBlockingLock(benchmark::State& state) { Savers(state, true, true); }

BENCHMARK(BM_ThirtyTwoSaversOnTheDataFilesLock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ThirtyTwoSaversQueuedOnAPlainBlockingLock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ThirtyTwoDoorsRegeneratingOnTheDataFilesLock)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ThirtyTwoDoorsRegeneratingQueuedOnAPlainBlockingLock)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
