// The whole maintenance run on arbitrary files: whatever the configuration
// and the data file hold, the run ends with one of its exit codes or a
// reported file error, and never reads or writes out of bounds.
//
// Input: one byte choosing the command line, two display-number bytes, the
// configuration record (its first 1209 bytes; fewer make it short), then the
// data file. The configuration's file names are pointed into a scratch
// directory so the run never touches anything else.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/dates.h"
#include "common/records.h"
#include "maint/console.h"
#include "maint/maint.h"
#include "maint/sample.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/config_file.h"
#include "tests/support/sample_board.h"

namespace {

// One scratch directory per process, removed when it ends; with a slash
// after it, ready for file names.
const std::string& Scratch() {
  static const tkw::testing::ScratchDir dir;
  static const std::string path = [] {
    if (dir.path().empty()) std::abort();
    return dir.path() + "/";
  }();
  return path;
}

std::vector<std::string> Params(const std::string& config, std::uint8_t mode, std::uint8_t a, std::uint8_t b) {
  switch (mode % 5) {
    case 0: return {config};
    case 1: return {config, "/F"};
    case 2: return {config, "/LAST", std::to_string(a)};
    case 3: return {config, std::to_string(a), std::to_string(b), "x"};
    default: return {config, std::to_string(a)};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string& dir = Scratch();
  const std::uint8_t mode = data[0];
  const std::uint8_t a = data[1];
  const std::uint8_t b = data[2];
  data += 3;
  size -= 3;

  const std::string config = dir + "CONFIG.TKW";
  const std::size_t config_size = std::min(size, tkw::layout::kConfigRecordSize);
  if (config_size == tkw::layout::kConfigRecordSize) {
    tkw::ConfigRecord cfg;
    tkw::DecodeConfig(std::span<const std::uint8_t, tkw::layout::kConfigRecordSize>(data, config_size), &cfg);
    cfg.BulletinFileName = "BULLETIN.TKW";
    cfg.AnsiInputFile = dir + "EXHEADER.ANS";
    // An empty ANSI name (no ANSI file) is kept: it is a setting, not a place.
    if (!cfg.AnsiOutputFile.empty()) cfg.AnsiOutputFile = dir + "WELCOME1.ANS";
    cfg.AsciiOutputFile = dir + "WELCOME1.ASC";
    if (!tkw::WriteConfigFile(config, cfg).ok()) std::abort();
  } else {
    const std::string shorter(reinterpret_cast<const char*>(data), config_size);
    if (!tkw::maint::WriteFileBytes(config, shorter).ok()) std::abort();
  }
  data += config_size;
  size -= config_size;
  if (!tkw::maint::WriteFileBytes(dir + "EXHEADER.ANS", tkw::maint::SampleHeaderTemplate()).ok()) std::abort();
  if (size > 0) {
    if (!tkw::maint::WriteFileBytes(dir + "BULLETIN.TKW", std::string(reinterpret_cast<const char*>(data), size)).ok()) {
      std::abort();
    }
  } else {
    std::filesystem::remove(dir + "BULLETIN.TKW");
  }

  tkw::StringSink sink;
  tkw::maint::StreamConsole console(sink, (mode & 0x80) != 0, (mode & 0x40) != 0);
  tkw::FixedDateClock clock(tkw::CivilDate{22, 12, 2026});
  tkw::maint::MaintState st(tkw::RealFileSystem(), Params(config, mode, a, b), console, clock);
  const tkw::maint::MaintOutcome out = tkw::maint::RunMaintenance(st);
  console.Restore();
  const int code = out.ExitCode;
  const bool expected = out.Error.ok() ? (code == 0 || code == 200 || code == 13 || code == 15) : code == out.Error.code();
  if (!expected) std::abort();
  return 0;
}
