// Reads a data file of any bytes, compacts it, generates from it and stores
// a bulletin into it. Input: one byte whose bits choose which records go (bit
// i % 8 for record i), then the data file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/fuzz/fuzz_util.h"
#include "common/generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tkw;
  if (size < 1) return 0;
  const std::string& dir = fuzz::ScratchDirectory();
  const std::string path = dir + "/BULLETIN.TKW";
  const std::uint8_t pattern = data[0];
  fuzz::WriteFile(path, reinterpret_cast<const char*>(data + 1), size - 1);

  BulletinFileHeader header;
  int own = 0;
  CountCallerBulletins(tkw::RealFileSystem(), path, "JOHN SMITH", &header, &own);
  std::vector<OwnBulletin> list;
  ListCallerBulletins(tkw::RealFileSystem(), path, "john smith", &list);

  {
    LockedBulletinFile file(tkw::RealFileSystem());
    if (file.Open(path).ok()) {
      std::vector<bool> remove(static_cast<std::size_t>(file.BulletinCount()) + 1, false);
      for (std::size_t i = 1; i < remove.size(); ++i) remove[i] = (pattern >> (i % 8)) & 1;
      BulletinRecord r;
      for (int i = 1; i <= file.BulletinCount(); ++i) file.ReadRecord(i, &r);
      file.Compact(remove);
      file.Close();
    }
  }

  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  static const char kTemplate[] = "T\r\n";
  fuzz::WriteFile(dir + "/EXHEADER.ANS", kTemplate, sizeof kTemplate - 1);
  cfg.AnsiInputFile = dir + "/EXHEADER.ANS";
  cfg.AnsiOutputFile = dir + "/WELCOME1.ANS";
  cfg.AsciiOutputFile = dir + "/WELCOME1.ASC";
  GenerateDisplayFiles(RealFileSystem(), cfg, dir + "/");

  BulletinRecord mine = NewBulletinRecord();
  mine.UserName = "John Smith";
  const BulletinRecord* original = list.empty() ? nullptr : &list.front().Record;
  StoreBulletin(tkw::RealFileSystem(), path, mine, original, list.empty() ? 0 : list.front().RecordNumber, nullptr);
  DeleteBulletinFileIfEmpty(tkw::RealFileSystem(), path);
  return 0;
}
