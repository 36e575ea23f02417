// The door's start-up, from the command line to the new-or-edit question, on
// a board whose data file holds 998 bulletins (the most a board can keep), in
// process on the kit's fake machine. The sysop's Alt-H ends each run at the
// question, so the exit routine is part of every measured run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "door/door.h"
#include "door/startup.h"
#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "tests/support/data_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/config_file.h"

namespace tkw::door {
namespace {

class Board {
 public:
  explicit Board(int bulletins) : dir_(scratch_.path()) {
    ConfigRecord cfg;
    SetConfigDefaults(&cfg);
    cfg.SysopName = "Sam Sysop";
    cfg.TotalBulletins = 999;  // 998 stored and room for one more
    cfg.BulletinsPerUser = 200;
    cfg.AnsiInputFile = dir_ + "/EXHEADER.ANS";
    WriteConfigFile(dir_ + "/CONFIG.TKW", cfg);

    std::vector<BulletinRecord> records;
    for (int i = 0; i < bulletins; ++i) {
      records.push_back(testing::StoredBulletin(i % 10 == 0 ? "Sam Sysop" : "Caller " + std::to_string(i),
                                                "Bulletin " + std::to_string(i)));
    }
    testing::WriteBytes(dir_ + "/BULLETIN.TKW", testing::DataFileOf(records));
  }
  std::string Config() const { return dir_ + "/CONFIG.TKW"; }

 private:
  testing::ScratchDir scratch_;
  std::string dir_;
};

void BM_StartUpToTheQuestion(benchmark::State& bench) {
  Board board(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    doorkit::FakeDoorPlatform platform;
    doorkit::DoorKit kit(platform, RealFileSystem());
    DoorState state(kit, RealFileSystem());
    state.Args = {board.Config(), "/L"};
    platform.console.TypeAt(11'000, "\x1b" "h");
    const int code = doorkit::DoorRun(kit, [&] {
      kit.DoorInit();
      DoorMain(state);
    });
    if (code != 0 || state.FileHeader.BulletinCount != bench.range(0) + 1) {
      bench.SkipWithError("the run did not reach the question");
      break;
    }
    benchmark::DoNotOptimize(platform.console.shown.data());
  }
}
BENCHMARK(BM_StartUpToTheQuestion)->Arg(0)->Arg(998)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tkw::door

BENCHMARK_MAIN();
