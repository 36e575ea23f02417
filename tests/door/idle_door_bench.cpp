// What an idle door costs the machine: build/tkwdoor waiting at its first
// question on a pseudo-terminal, the caller on its standard input and output
// as a BBS runs it, traced by strace -c. Two waits of different lengths; the
// difference of their counts over the difference of the key wait's turns
// (two polls a turn) gives the calls of one turn, start-up and end left out.
//
//   idle_door_bench --benchmark_counters_tabular=true
//
// Counters: ioctl_per_turn (the terminal's modes looked at before each read:
// 1), poll_per_turn (the look for waiting bytes and the wait itself: 2). Arg
// 0 runs the caller on the line, arg 1 the sysop in local mode.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/dates.h"
#include "maint/sample.h"
#include "tests/support/dorinfo.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sample_board.h"

namespace {

struct Counts {
  long ioctl = -1;
  long poll = -1;
};

// The door on a new 80 x 25 terminal for `seconds`, its cursor questions
// answered; then the terminal hangs up and the door ends. The calls strace
// counted.
Counts IdleFor(const tkw::testing::ScratchDir& board, bool local, double seconds) {
  const std::string out = board.File("strace.txt");
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(board.path().c_str()) != 0) ::_exit(127);
    ::setenv("TERM", "xterm", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    const std::string door = std::string(TKW_BINARY_DIR) + "/tkwdoor";
    std::vector<std::string> args{"strace", "-f", "-c", "-e", "trace=ioctl,poll", "-o", out, door, "CONFIG.TKW"};
    if (local) args.push_back("/L");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    if (std::string(buf, static_cast<std::size_t>(n)).find("\x1b[6n") != std::string::npos) {
      [[maybe_unused]] ssize_t w = ::write(master, "\x1b[1;1R", 6);
    }
  }
  ::close(master);  // the hang-up
  int status = 0;
  ::waitpid(pid, &status, 0);
  Counts c;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5) continue;
    const long calls = std::atol(f[3].c_str());
    if (f.back() == "ioctl") c.ioctl = calls;
    if (f.back() == "poll") c.poll = calls;
  }
  return c;
}

void BM_IdleDoorTurn(benchmark::State& state) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    state.SkipWithError("strace cannot trace here");
    return;
  }
  tkw::testing::ScratchDir board;
  if (!tkw::maint::WriteSampleBoard(board.path(), 3, tkw::TodayDayNumber()).ok() ||
      !board.Write("DORINFO1.DEF", tkw::testing::DorinfoText({.com = "COM1", .baud = "19200 BAUD,N,8,1"}))) {
    state.SkipWithError("no board");
    return;
  }
  const bool local = state.range(0) == 1;
  double ioctls = 0;
  double polls = 0;
  for (auto _ : state) {
    const Counts shorter = IdleFor(board, local, 1.0);
    const Counts longer = IdleFor(board, local, 3.0);
    if (shorter.poll < 0 || longer.poll <= shorter.poll) {
      state.SkipWithError("no count from strace");
      return;
    }
    const double turns = static_cast<double>(longer.poll - shorter.poll) / 2;
    ioctls = static_cast<double>(longer.ioctl - shorter.ioctl) / turns;
    polls = static_cast<double>(longer.poll - shorter.poll) / turns;
  }
  state.counters["ioctl_per_turn"] = ioctls;
  state.counters["poll_per_turn"] = polls;
}
BENCHMARK(BM_IdleDoorTurn)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
