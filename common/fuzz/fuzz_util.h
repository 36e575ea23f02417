// A scratch directory shared by every input of one fuzzing process.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/scratch_dir.h"

namespace tkw::fuzz {

// Made on first use, removed when the process ends.
inline const std::string& ScratchDirectory() {
  static const testing::ScratchDir dir;
  if (dir.path().empty()) std::abort();
  return dir.path();
}

inline void WriteFile(const std::string& path, const char* data, std::size_t size) {
  testing::WriteBytes(path, std::string_view(data, size));
}

}  // namespace tkw::fuzz
