// Preloaded ahead of libfaketime into a program a test runs on a faked
// clock (fake_clock.h).
//
// libfaketime shares its clock with the program's children through a
// semaphore and a block of shared memory named after the program's process
// id (/dev/shm/sem.faketime_sem_<pid>, /dev/shm/faketime_shm_<pid>) and
// removes them only when the program ends normally. A program that a test
// kills, on purpose or at a time-out, leaves them behind, and a later
// program that gets the same process id then fails at start. The programs
// under test start no children that need the clock shared, so the
// semaphore is refused: libfaketime takes that as a system without one,
// keeps its clock to itself and makes nothing in /dev/shm.
//
// Nothing else in the programs opens a named semaphore. Built without the
// sanitizers, so an instrumented program still has its own runtime first.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) void* sem_open(const char* /*name*/, int /*oflag*/, ...) {
  errno = ENOSYS;
  return nullptr;  // SEM_FAILED
}
