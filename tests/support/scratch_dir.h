// Scratch directories and whole-file bytes, for tests, benchmarks and
// fuzzers alike (nothing here needs GoogleTest).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tkw::testing {

// Writes bytes as they are, replacing the file; false when that failed.
inline bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it
// when the object goes. path() is empty when none could be made, so a test
// fails on its first file instead of writing somewhere else.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tkwtest.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name inside the directory.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return File(name); }
  // A file of the directory written or read whole.
  bool Write(std::string_view name, std::string_view bytes) const { return WriteBytes(File(name), bytes); }
  std::string Read(std::string_view name) const { return ReadBytes(File(name)); }

 private:
  std::string path_;
};

}  // namespace tkw::testing
