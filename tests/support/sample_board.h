// The sample-board writers of maint/sample.h on the real file system, for
// tests, benchmarks and fuzzers: they write the board a program under test
// then reads.
#pragma once

#include <cstdint>
#include <string>

#include "common/fileio.h"
#include "common/filesystem.h"
#include "maint/sample.h"

namespace tkw::maint {

inline Status WriteFileBytes(const std::string& path, const std::string& bytes) {
  return WriteFileBytes(RealFileSystem(), path, bytes);
}

inline Status WriteSampleBoard(const std::string& dir, int bulletins, std::uint16_t today) {
  return WriteSampleBoard(RealFileSystem(), dir, bulletins, today);
}

}  // namespace tkw::maint
