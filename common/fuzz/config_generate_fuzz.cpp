// Reads a configuration of any bytes and generates the display files with it.
// Input: the configuration file's bytes (its first 1209 bytes make the
// record), then, behind them, the data file's bytes. The file names in the
// record are replaced by names in a scratch directory; every other field,
// positions and colours and texts included, is used as it came.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/config.h"
#include "common/fuzz/fuzz_util.h"
#include "common/generator.h"
#include "common/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tkw;
  const std::string& dir = fuzz::ScratchDirectory();
  const auto* bytes = reinterpret_cast<const char*>(data);
  const std::size_t config_size = size < layout::kConfigRecordSize ? size : layout::kConfigRecordSize;
  fuzz::WriteFile(dir + "/CONFIG.TKW", bytes, config_size);
  ConfigRecord cfg;
  if (!ReadConfigFile(RealFileSystem(), dir + "/CONFIG.TKW", &cfg).ok()) return 0;

  fuzz::WriteFile(dir + "/BULLETIN.TKW", bytes + config_size, size - config_size);
  static const char kTemplate[] = "\x1b[2;1HTemplate\r\n";
  fuzz::WriteFile(dir + "/EXHEADER.ANS", kTemplate, sizeof kTemplate - 1);
  cfg.BulletinFileName = "BULLETIN.TKW";
  cfg.AnsiInputFile = dir + "/EXHEADER.ANS";
  // Keep the record's choice of an ANSI file or none.
  if (!cfg.AnsiOutputFile.empty()) cfg.AnsiOutputFile = dir + "/WELCOME1.ANS";
  cfg.AsciiOutputFile = dir + "/WELCOME1.ASC";
  GenerateDisplayFiles(RealFileSystem(), cfg, dir + "/");
  return 0;
}
