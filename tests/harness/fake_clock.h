// Programs on a faked clock: libfaketime preloaded into the program alone,
// its time in the environment, nothing shared between processes and nothing
// left in /dev/shm when the program is killed.
//
//   PtyOptions options;
//   options.argv = {TKW_BINARY_DIR "/tkwmaint", "CONFIG.TKW"};
//   AddFakeClock(&options.env, ClockStartingAt("2027-03-01 03:00:00"));
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tkw::ptytest {

// A clock that runs a hundred times fast from now: a door's 30 seconds'
// wait passes in a third of one.
inline constexpr std::string_view kHundredfoldClock = "+0 x100";

// A clock that starts at a local time "YYYY-MM-DD hh:mm:ss" and runs on.
std::string ClockStartingAt(std::string_view local_time);

// The "NAME=value" settings that run a program on the clock that `faketime`
// (a libfaketime FAKETIME value) describes, appended to env: PtyOptions::env,
// or what a test's own exec sets. The preload list and a sanitizer's options
// are the inherited ones with ours added.
void AddFakeClock(std::vector<std::string>* env, std::string_view faketime);
std::vector<std::string> FakeClockEnv(std::string_view faketime);

}  // namespace tkw::ptytest
