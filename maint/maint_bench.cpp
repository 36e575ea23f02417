// The nightly run on a full board: "tkwmaint CONFIG.TKW /F" on 998 bulletins
// against a plain copy of the same bytes (the data file read, files of the
// two display files' sizes written). Measured in-process and as whole
// programs; the program runs also report the child's peak memory.
//
//   build/maint/maint_bench                 all benchmarks
//   build/maint/maint_bench --plain-copy DIR ANS_SIZE ASC_SIZE
//                                           the baseline as a program of its own
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dates.h"
#include "maint/console.h"
#include "maint/maint.h"
#include "maint/sample.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sample_board.h"

extern char** environ;

namespace {

constexpr int kBulletins = 998;

class NullSink : public tkw::ByteSink {
 public:
  bool Write(std::string_view) override { return true; }
};

// One board for the whole program, removed at exit.
struct BenchBoard {
  BenchBoard() {
    if (dir.empty()) std::abort();
    const tkw::Status s = tkw::maint::WriteSampleBoard(dir, kBulletins, tkw::TodayDayNumber());
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.Report().c_str());
      std::abort();
    }
    // One run makes the display files whose sizes the plain copy writes.
    Force();
    ans_size = std::filesystem::file_size(dir + "/WELCOME1.ANS");
    asc_size = std::filesystem::file_size(dir + "/WELCOME1.ASC");
  }
  int Force() const { return Run({dir + "/CONFIG.TKW", "/F"}); }
  int Run(std::vector<std::string> params) const {
    NullSink sink;
    tkw::maint::StreamConsole console(sink, false, false);
    tkw::maint::MaintState st(tkw::RealFileSystem(), std::move(params), console, tkw::SystemDateClock());
    // The display files and the template are named relative to the board.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const int code = tkw::maint::RunMaintenance(st).ExitCode;
    std::filesystem::current_path(old);
    return code;
  }

  tkw::testing::ScratchDir scratch;
  std::string dir = scratch.path();
  std::uintmax_t ans_size = 0;
  std::uintmax_t asc_size = 0;
};

const BenchBoard& Board() {
  static const BenchBoard board;
  return board;
}

bool WriteSized(const std::string& path, std::uintmax_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  static const std::string block(64 * 1024, 'x');
  bool ok = true;
  while (size > 0 && ok) {
    const std::size_t n = size < block.size() ? static_cast<std::size_t>(size) : block.size();
    ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
    size -= n;
  }
  return ::close(fd) == 0 && ok;
}

// The baseline: the data file read whole, two files of the display files'
// sizes written.
bool PlainCopy(const std::string& dir, std::uintmax_t ans_size, std::uintmax_t asc_size) {
  const int fd = ::open((dir + "/BULLETIN.TKW").c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::vector<char> buf(64 * 1024);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
  return WriteSized(dir + "/COPY.ANS", ans_size) && WriteSized(dir + "/COPY.ASC", asc_size);
}

void BM_InProcessMaintForce(benchmark::State& state) {
  const BenchBoard& b = Board();
  for (auto _ : state) {
    if (b.Force() != 200) state.SkipWithError("tkwmaint /F did not regenerate");
  }
}
BENCHMARK(BM_InProcessMaintForce)->Unit(benchmark::kMillisecond);

// The nightly run on a board where nothing expires: every record read, no
// file written.
void BM_InProcessSearchNothingExpired(benchmark::State& state) {
  const BenchBoard& b = Board();
  for (auto _ : state) {
    if (b.Run({b.dir + "/CONFIG.TKW"}) != 0) state.SkipWithError("the search removed something");
  }
}
BENCHMARK(BM_InProcessSearchNothingExpired)->Unit(benchmark::kMillisecond);

// The newest bulletin removed: compaction (flushed to disk) and regeneration.
// The full data file is put back between iterations, untimed.
void BM_InProcessRemoveNewest(benchmark::State& state) {
  const BenchBoard& b = Board();
  std::string full;
  if (!tkw::ReadWholeFile(tkw::RealFileSystem(), b.dir + "/BULLETIN.TKW", &full).ok()) state.SkipWithError("no data file");
  for (auto _ : state) {
    state.PauseTiming();
    if (!tkw::maint::WriteFileBytes(b.dir + "/BULLETIN.TKW", full).ok()) state.SkipWithError("cannot restore");
    state.ResumeTiming();
    if (b.Run({b.dir + "/CONFIG.TKW", "/LAST"}) != 200) state.SkipWithError("nothing regenerated");
  }
  if (!tkw::maint::WriteFileBytes(b.dir + "/BULLETIN.TKW", full).ok()) std::abort();
}
BENCHMARK(BM_InProcessRemoveNewest)->Unit(benchmark::kMillisecond);

void BM_InProcessPlainCopy(benchmark::State& state) {
  const BenchBoard& b = Board();
  for (auto _ : state) {
    if (!PlainCopy(b.dir, b.ans_size, b.asc_size)) state.SkipWithError("plain copy failed");
  }
}
BENCHMARK(BM_InProcessPlainCopy)->Unit(benchmark::kMillisecond);

// Runs a program in the board's directory with its output thrown away, and
// gives its exit code and peak resident memory. The memory comes from
// /usr/bin/time: a child of this (large) benchmark process would report the
// benchmark's own memory as its peak, since the peak is kept across exec.
int Spawn(const std::vector<std::string>& argv, const std::string& dir, long* max_rss_kb) {
  const std::string rss_file = dir + "/rss.txt";
  std::vector<std::string> full{"/usr/bin/time", "-f", "%M", "-o", rss_file};
  full.insert(full.end(), argv.begin(), argv.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  *max_rss_kb = 0;
  if (FILE* f = std::fopen(rss_file.c_str(), "r")) {
    // A non-zero exit adds a "Command exited" line before the figure.
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      char* end = nullptr;
      const long v = std::strtol(line, &end, 10);
      if (end != line) *max_rss_kb = v;
    }
    std::fclose(f);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

void BM_ProgramMaintForce(benchmark::State& state) {
  const BenchBoard& b = Board();
  const std::string program = std::string(TKW_BINARY_DIR) + "/tkwmaint";
  long peak = 0;
  for (auto _ : state) {
    long rss = 0;
    if (Spawn({program, "CONFIG.TKW", "/F"}, b.dir, &rss) != 200) state.SkipWithError("tkwmaint /F failed");
    if (rss > peak) peak = rss;
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}
BENCHMARK(BM_ProgramMaintForce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramPlainCopy(benchmark::State& state) {
  const BenchBoard& b = Board();
  long peak = 0;
  for (auto _ : state) {
    long rss = 0;
    if (Spawn({SelfPath(), "--plain-copy", b.dir, std::to_string(b.ans_size), std::to_string(b.asc_size)}, b.dir,
              &rss) != 0) {
      state.SkipWithError("plain copy program failed");
    }
    if (rss > peak) peak = rss;
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}
BENCHMARK(BM_ProgramPlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--plain-copy") == 0) {
    return PlainCopy(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10)) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
