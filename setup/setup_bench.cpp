// The idle main menu with its wandering letters, on the real key wait (a
// pipe with no input) and the real renderer: what it costs the terminal
// line and the processor while the sysop looks at it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "screen/input.h"
#include "screen/renderer.h"
#include "setup/setup.h"

namespace tkw::setup {
namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One iteration: the menu waits for about a second, then Esc arrives.
void BM_IdleMenuWithAnimation(benchmark::State& state) {
  double bytes = 0, steps = 0, cpu = 0, wall = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    screen::TerminalKeys keys(fds[0], false);
    tkw::StringSink out;
    screen::Renderer renderer(&out, screen::Charset::kUtf8);
    screen::Ui ui(&keys, &renderer);
    SetupState st(ui, SetupPlatform(RealFileSystem()));
    SetConfigDefaults(&st.Config);
    BuildMainMenu(st);
    st.Animation = StartAnimation(11);
    InstallMenuAnimation(st);
    // Draw the menu once, so only the animation's bytes are counted.
    DrawSetupFrame(ui.screen(), "", kMenuBackground);
    screen::DrawMenu(ui, st.MainMenu, 1);
    ui.Refresh();
    out.Clear();

    std::thread esc([w = fds[1]] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const char e = 27;
      [[maybe_unused]] const ssize_t sent = ::write(w, &e, 1);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuSeconds();
    ShowMainMenu(st);
    const double c1 = ThreadCpuSeconds();
    const auto t1 = std::chrono::steady_clock::now();
    esc.join();
    ::close(fds[0]);
    ::close(fds[1]);

    steps += static_cast<double>(st.Animation.Steps);
    bytes += static_cast<double>(out.data().size());
    cpu += c1 - c0;
    wall += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["bytes_per_second"] = bytes / wall;
  state.counters["bytes_per_step"] = steps > 0 ? bytes / steps : 0;
  state.counters["steps_per_second"] = steps / wall;
  state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleMenuWithAnimation)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tkw::setup

BENCHMARK_MAIN();
