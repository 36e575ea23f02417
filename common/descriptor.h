// The two things several writers do on a raw descriptor below the FileSystem
// seam: write every byte of a text, and ask whether an open file is still
// the one its path names.
#pragma once

#include <string>
#include <string_view>

namespace tkw {

// WriteAllToDescriptor's answer when a write took no byte at all.
inline constexpr int kWroteNothing = -1;

struct DescriptorWriteRules {
  // A signal that asked the program to end (RequestEnd) stops the write;
  // any other signal only interrupts it.
  bool stop_when_end_requested = false;
  // A non-blocking descriptor that is full (a terminal) is waited on until
  // it drains, instead of counting as a failure.
  bool wait_when_full = false;
  // With wait_when_full: how long the write waits for the descriptor to
  // take another byte before it gives up with ETIMEDOUT (negative: no
  // limit). A pipe whose reader stopped reading would otherwise hold the
  // writer, and the lock it holds, for ever.
  int stall_limit_ms = -1;
};

// Writes every byte, again after a signal or a partial write. Returns 0
// when all went out, kWroteNothing when a write took nothing, or the errno
// of the write that failed.
int WriteAllToDescriptor(int fd, std::string_view bytes, DescriptorWriteRules rules = {});

// Whether the open descriptor is still the file that the native path names
// now (another program may have deleted or renamed over it meanwhile). With
// follow_links a link at the path is followed to its file; without, the
// name itself is what is compared. Returns 0 with *same set (a path that
// names nothing is *same false), or the errno of a failed look.
int DescriptorStillAt(int fd, const std::string& native, bool follow_links, bool* same);

}  // namespace tkw
