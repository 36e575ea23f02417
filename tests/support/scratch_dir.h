// Small helpers of the common library's tests: a scratch directory that goes
// away with the test, whole-file reads and writes, and a run failed at each
// of its file operations in turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/filesystem.h"

namespace tkw::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tkw-common-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? made : pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Runs run once on a counting file system to learn how many file operations
// it takes, then once for every k of them with operation k failing: first as
// a lone failure, then as a crash (every operation from k on fails). run sets
// up its files afresh each time and checks what it left. Returns the count
// of the clean run.
inline long RunFailingEachOperation(const std::function<void(FaultyFileSystem&)>& run) {
  long total = 0;
  {
    FaultyFileSystem counting(RealFileSystem());
    run(counting);
    total = counting.operations();
  }
  for (bool crash : {false, true}) {
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + (crash ? " (crash)" : ""));
      FaultyFileSystem faulty(RealFileSystem());
      faulty.FailAt(k, crash);
      run(faulty);
    }
  }
  return total;
}

}  // namespace tkw::testing
