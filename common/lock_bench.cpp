// Many savers meeting at the data file's lock: 32 stores started at the same
// moment, each on its own open of the files as 32 door processes would
// have. What counts is the slowest saver's wait from the start to its
// bulletin stored, next to the same 32 stores queued on a plain blocking
// flock of another file (so the store's own lock is always free at once):
// waiting on the lock itself should cost next to nothing over that.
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
// (queued first on a plain flock of `queue` when it is given). Returns the
// slowest wait in milliseconds.
double Round(const std::string& data, const std::string& queue) {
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
      const Status s = StoreBulletin(data, Saved(i), nullptr, 0, nullptr, RealFileSystem());
      if (fd >= 0) ::close(fd);
      if (!s.ok()) std::abort();
      waited[static_cast<std::size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    });
  }
  start.arrive_and_wait();
  for (std::thread& t : savers) t.join();
  return *std::max_element(waited.begin(), waited.end());
}

void Savers(benchmark::State& state, bool plain_queue) {
  tkw::testing::ScratchDir dir;
  const std::string data = dir / "BULLETIN.TKW";
  std::vector<BulletinRecord> board;
  for (int i = 0; i < 100; ++i) board.push_back(Saved(1000 + i));
  double slowest = 0;
  double total = 0;
  int rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tkw::testing::WriteBytes(data, tkw::testing::DataFileOf(board));
    state.ResumeTiming();
    const double w = Round(data, plain_queue ? dir / "QUEUE" : std::string());
    slowest = std::max(slowest, w);
    total += w;
    ++rounds;
  }
  state.counters["slowest_wait_ms"] = slowest;
  state.counters["mean_slowest_ms"] = rounds > 0 ? total / rounds : 0;
}

void BM_ThirtyTwoSaversOnTheDataFilesLock(benchmark::State& state) { Savers(state, false); }
void BM_ThirtyTwoSaversQueuedOnAPlainBlockingLock(benchmark::State& state) { Savers(state, true); }

BENCHMARK(BM_ThirtyTwoSaversOnTheDataFilesLock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ThirtyTwoSaversQueuedOnAPlainBlockingLock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
