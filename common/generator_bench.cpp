// Costs of the generator and of compaction on a full board (998 bulletins),
// next to a plain copy of the same bytes: the data file read once, both
// display files written. The heap counters give the most memory a run held
// at one time.
// The counting operator delete below frees with free() what its operator
// new took with malloc(); GCC, seeing the two inlined at a new-expression,
// mistakes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/generator.h"
#include "common/text.h"
#include "tests/support/data_file.h"
#include "tests/support/scratch_dir.h"

namespace {

std::atomic<long long> g_heap_now{0};
std::atomic<long long> g_heap_peak{0};

void NoteAlloc(std::size_t n) {
  const long long now = g_heap_now.fetch_add(static_cast<long long>(n)) + static_cast<long long>(n);
  long long peak = g_heap_peak.load();
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// The heap is counted through the allocator's own idea of each block's size.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  NoteAlloc(::malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_heap_now.fetch_sub(static_cast<long long>(::malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace tkw;

struct Board {
  tkw::testing::ScratchDir scratch;
  std::string dir = scratch.path();
  ConfigRecord cfg;
  std::string data_bytes;

  Board() {
    if (dir.empty()) std::abort();
    SetConfigDefaults(&cfg);
    cfg.AnsiInputFile = dir + "/EXHEADER.ANS";
    cfg.AnsiOutputFile = dir + "/WELCOME1.ANS";
    cfg.AsciiOutputFile = dir + "/WELCOME1.ASC";
    std::string tmpl;
    for (int row = 1; row <= 22; ++row) tmpl += "\x1b[1;34;40m" + std::string(78, '\xb0') + "\r\n";
    tkw::testing::WriteBytes(cfg.AnsiInputFile, tmpl);

    // A full board: every bulletin with a full text window of words.
    std::vector<BulletinRecord> records;
    for (int i = 1; i <= 998; ++i) {
      BulletinRecord r = testing::StoredBulletin("Caller Number " + std::to_string(i),
                                                 "      A subject of some length, centred      ", DayNumber(15, 3, 2026));
      r.Created = DayNumber(1, 3, 2026);
      for (int row = 7; row <= 19; ++row) {
        const std::string words = "The quick brown fox jumps over the lazy dog, line " + std::to_string(row) + ".";
        for (std::size_t c = 0; c < words.size(); ++c) r.TextGrid.At(row, static_cast<int>(c + 1)) = words[c];
      }
      records.push_back(r);
    }
    data_bytes = testing::DataFileOf(records);
    RestoreData();
  }
  std::string DataPath() const { return dir + "/BULLETIN.TKW"; }
  // The compaction works on a copy, so the generator always sees 998.
  std::string CompactPath() const { return dir + "/COMPACT.TKW"; }
  void RestoreData() const { tkw::testing::WriteBytes(DataPath(), data_bytes); }
  void RestoreCompactCopy() const { tkw::testing::WriteBytes(CompactPath(), data_bytes); }
};

// User and system time of this thread, so the report can tell the work of
// the generator from the kernel's work of moving the bytes.
struct CpuSplit {
  double user_us = 0;
  double system_us = 0;
  static CpuSplit Now() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return {static_cast<double>(ru.ru_utime.tv_sec) * 1e6 + static_cast<double>(ru.ru_utime.tv_usec),
            static_cast<double>(ru.ru_stime.tv_sec) * 1e6 + static_cast<double>(ru.ru_stime.tv_usec)};
  }
  static void Report(benchmark::State& state, const CpuSplit& start) {
    const CpuSplit end = Now();
    const double n = static_cast<double>(state.iterations());
    state.counters["user_ms"] = (end.user_us - start.user_us) / n / 1000.0;
    state.counters["sys_ms"] = (end.system_us - start.system_us) / n / 1000.0;
  }
};

Board& TheBoard() {
  static Board board;
  return board;
}

void BM_GenerateDisplayFiles(benchmark::State& state) {
  Board& b = TheBoard();
  long long peak = 0;
  const CpuSplit start = CpuSplit::Now();
  for (auto _ : state) {
    g_heap_peak = g_heap_now.load();
    const long long base = g_heap_now.load();
    const Status s = GenerateDisplayFiles(RealFileSystem(), b.cfg, b.dir + "/");
    if (!s.ok()) state.SkipWithError(s.Report().c_str());
    peak = std::max(peak, g_heap_peak.load() - base);
  }
  CpuSplit::Report(state, start);
  const auto ansi = std::filesystem::file_size(b.cfg.AnsiOutputFile);
  const auto plain = std::filesystem::file_size(b.cfg.AsciiOutputFile);
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(b.data_bytes.size() + ansi + plain));
  state.counters["heap_peak_kB"] = static_cast<double>(peak) / 1024.0;
  state.counters["ansi_kB"] = static_cast<double>(ansi) / 1024.0;
  state.counters["plain_kB"] = static_cast<double>(plain) / 1024.0;
}
BENCHMARK(BM_GenerateDisplayFiles)->Unit(benchmark::kMillisecond);

// The floor: the same bytes moved with no work at all, through the same
// file layer in 64 kB blocks.
void BM_PlainCopy(benchmark::State& state) {
  Board& b = TheBoard();
  if (GenerateDisplayFiles(RealFileSystem(), b.cfg, b.dir + "/").ok() == false) state.SkipWithError("generate failed");
  const std::string ansi = tkw::testing::ReadBytes(b.cfg.AnsiOutputFile);
  const std::string plain = tkw::testing::ReadBytes(b.cfg.AsciiOutputFile);
  std::vector<char> block(64 * 1024);
  FileSystem& fs = RealFileSystem();
  const CpuSplit start = CpuSplit::Now();
  for (auto _ : state) {
    std::unique_ptr<File> in;
    fs.Open(b.DataPath(), OpenMode::kRead, &in);
    std::size_t got = 0;
    do {
      in->Read(block.data(), block.size(), &got);
    } while (got > 0);
    in->Close();
    for (const auto* out_bytes : {&ansi, &plain}) {
      std::unique_ptr<File> out;
      fs.Open(out_bytes == &ansi ? b.cfg.AnsiOutputFile : b.cfg.AsciiOutputFile, OpenMode::kCreate, &out);
      for (std::size_t at = 0; at < out_bytes->size(); at += block.size()) {
        out->Write(out_bytes->data() + at, std::min(block.size(), out_bytes->size() - at));
      }
      out->Close();
    }
  }
  CpuSplit::Report(state, start);
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(b.data_bytes.size() + ansi.size() + plain.size()));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// Every second bulletin goes: 998 to 499, new file flushed and renamed.
void BM_Compact998To499(benchmark::State& state) {
  Board& b = TheBoard();
  std::vector<bool> remove(999, false);
  for (std::size_t i = 2; i <= 998; i += 2) remove[i] = true;
  long long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.RestoreCompactCopy();
    state.ResumeTiming();
    g_heap_peak = g_heap_now.load();
    const long long base = g_heap_now.load();
    LockedBulletinFile f(tkw::RealFileSystem());
    Status s = f.Open(b.CompactPath());
    if (s.ok()) s = f.Compact(remove);
    if (s.ok()) s = f.Close();
    if (!s.ok()) state.SkipWithError(s.Report().c_str());
    peak = std::max(peak, g_heap_peak.load() - base);
  }
  state.counters["heap_peak_kB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_Compact998To499)->Unit(benchmark::kMillisecond);

// The trim the generator makes of every text row: a 79-column row blank
// (arg 0), with a few words and then blanks (arg 1), or full (arg 2).
void BM_TrimRightOfATextRow(benchmark::State& state) {
  std::string row(79, ' ');
  if (state.range(0) == 1) row.replace(0, 23, "A few words on the row.");
  if (state.range(0) == 2) row.assign(79, 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(row.data());
    benchmark::DoNotOptimize(tkw::TrimRight(row));
  }
}
BENCHMARK(BM_TrimRightOfATextRow)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
