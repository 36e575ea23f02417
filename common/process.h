// What every program does first, before it opens a file: make sure the
// standard descriptors are taken, and that a file-size limit shows as a
// failed write rather than a killed process.
#pragma once

namespace tkw {

// Which of descriptors 0, 1 and 2 were closed when the program started.
struct ClosedStandardDescriptors {
  bool in = false;
  bool out = false;
  bool err = false;
};

// Fills every closed one of descriptors 0 to 2 with /dev/null. A program
// started with one of them closed (a cron line ending in ">&-", a BBS that
// closes what it does not pass) would otherwise give that number to the
// next file it opens, and its progress lines or screen output would land in
// the data file. Only the first call looks; later calls give its answer.
ClosedStandardDescriptors FillClosedStandardDescriptors();

// Ignores SIGXFSZ: under a file-size limit (ulimit -f) a write past it then
// fails with EFBIG, a disk write error the program reports and cleans up
// after, instead of the signal killing it half-way through a file.
void IgnoreFileSizeLimitSignal();

// Set by a signal handler when the program is to end at once (the door's
// hang-up). Safe to call in a signal handler. From then on a wait that
// could last (for another writer's lock, for an open) gives up with EINTR's
// error, so the program reaches its exit routine.
void RequestEnd();
bool EndRequested();

}  // namespace tkw
