// The door run in-process on the kit's fake machine: a scratch board
// directory with a configuration, scripted keys for the console and the
// caller, and helpers that write data files and drop files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/records.h"
#include "door/door.h"
#include "door/startup.h"
#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "tests/support/data_file.h"
#include "tests/support/dorinfo.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/config_file.h"

namespace tkw::door::testing {

using tkw::testing::PathExists;
using tkw::testing::ReadBytes;
using tkw::testing::ScratchDir;
using tkw::testing::WriteBytes;

// Keys as the local terminal sends them.
inline constexpr const char kAltD[] = "\x1b" "d";
inline constexpr const char kAltH[] = "\x1b" "h";
inline constexpr const char kAltL[] = "\x1b" "l";
inline constexpr const char kDown[] = "\x1b[B";

// The five lines the kit writes into the in-use marker.
inline std::string InUseMarkerText(std::string_view title, std::string_view user_name) {
  return std::string(title) + " is currently being played by " + std::string(user_name) +
         " on another node.\r\n \r\nPlease Try Again Later...\r\n \r\nHit RETURN to continue :\x01\r\n";
}

// The drop file of most cases, with the fields they vary.
inline std::string Dorinfo(const std::string& com, const std::string& first, const std::string& last,
                           const std::string& graphics = "1", const std::string& minutes = "45") {
  return tkw::testing::DorinfoText(
      {.com = com, .first = first, .last = last, .graphics = graphics, .minutes = minutes});
}

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    SetConfigDefaults(&cfg);
    cfg.SysopName = "Sam Sysop";
    cfg.AnsiInputFile = dir / "EXHEADER.ANS";
    cfg.DropFilePath = dir / "DORINFO1.DEF";
    WriteBytes(dir / "EXHEADER.ANS", "\x1b[1;1HTemplate row one\r\n");
    // The caller's terminal is a PC one that answers where its cursor is:
    // three columns on after the three bytes of the UTF-8 check.
    platform.line.cursor_report = "\x1b[1;4R";
  }

  std::string ConfigPath() const { return dir / "CONFIG.TKW"; }
  std::string DataPath() const { return dir / "BULLETIN.TKW"; }
  void WriteConfig() { ASSERT_TRUE(WriteConfigFile(ConfigPath(), cfg).ok()); }

  // A data file whose bulletins (oldest first) belong to the named callers.
  void WriteBulletins(const std::vector<std::string>& owners, std::uint16_t count_in_header = 0xFFFF) {
    WriteBulletinsAt(DataPath(), owners, count_in_header);
  }
  static void WriteBulletinsAt(const std::string& path, const std::vector<std::string>& owners,
                               std::uint16_t count_in_header = 0xFFFF) {
    BulletinFileHeader header;
    header.BulletinCount = count_in_header == 0xFFFF ? static_cast<std::uint16_t>(owners.size()) : count_in_header;
    std::vector<BulletinRecord> records;
    for (const std::string& owner : owners) {
      records.push_back(tkw::testing::StoredBulletin(owner, "  Subject " + std::to_string(records.size() + 1) + "  ", 40010));
      records.back().Created = 40000;
    }
    WriteBytes(path, tkw::testing::DataFile(header, records));
  }

  // Keys typed at the console (or sent by the caller), one every 200 ms of
  // the fake clock from now on, so each reaches the wait it is meant for.
  void Type(std::initializer_list<std::string> keys) {
    for (const std::string& k : keys) platform.console.TypeAt(NextKeyTime(), k);
  }
  void Send(std::initializer_list<std::string> keys) {
    for (const std::string& k : keys) platform.line.SendAt(NextKeyTime(), k);
  }
  int64_t NextKeyTime() {
    key_ms_ = std::max(key_ms_, platform.clock.now_ms()) + 200;
    return key_ms_;
  }

  // The door's whole flow, as tkwdoor's main runs it.
  int Run(std::vector<std::string> args) {
    state.Args = std::move(args);
    return doorkit::DoorRun(kit, [this] {
      kit.DoorInit();
      DoorMain(state);
    });
  }
  int RunLocal(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{ConfigPath(), "/L"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  const std::string& Console() const { return platform.console.shown; }
  const std::string& Caller() const { return platform.line.sent; }

  ScratchDir dir;
  ConfigRecord cfg;
  doorkit::FakeDoorPlatform platform;
  doorkit::DoorKit kit{platform, RealFileSystem()};
  DoorState state{kit, RealFileSystem()};

 private:
  int64_t key_ms_ = 0;
};

}  // namespace tkw::door::testing
