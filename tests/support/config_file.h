// A configuration file written for a test, a benchmark or a fuzzer, on the
// real file system: the board a program under test then reads.
#pragma once

#include <memory>
#include <string>

#include "common/config.h"
#include "common/fileio.h"
#include "common/filesystem.h"

namespace tkw {

// Creates or empties the file and writes the configuration's 1209 bytes in
// one piece. The caller sets LastSaveDay first.
inline Status WriteConfigFile(const std::string& path, const ConfigRecord& cfg) {
  ConfigBytes bytes{};
  EncodeConfig(cfg, bytes);
  std::unique_ptr<File> file;
  Status s = RealFileSystem().Open(path, OpenMode::kCreate, &file);
  if (!s.ok()) return s;
  s = file->Write(bytes.data(), bytes.size());
  if (!s.ok()) return s;
  return file->Close();
}

}  // namespace tkw
