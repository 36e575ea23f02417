#include "common/config.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "tests/support/config_file.h"

namespace tkw {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

ConfigRecord Defaults() {
  ConfigRecord c;
  SetConfigDefaults(&c);
  return c;
}

std::string StringField(const std::string& text, std::size_t cap) {
  std::string f(1, static_cast<char>(text.size()));
  f += text;
  f.append(cap - text.size(), '\0');
  return f;
}

TEST(ConfigRecord, DefaultsEncodeByteForByte) {
  ConfigBytes b{};
  EncodeConfig(Defaults(), b);
  const std::string rec(b.begin(), b.end());
  ASSERT_EQ(rec.size(), 1209u);
  EXPECT_EQ(rec.substr(0, 13), StringField("BULLETIN.TKW", 12));
  EXPECT_EQ(rec.substr(13, 65), StringField("DORINFO1.DEF", 64));
  EXPECT_EQ(rec.substr(78, 65), StringField("EXHEADER.ANS", 64));
  EXPECT_EQ(rec.substr(143, 65), StringField("WELCOME1.ANS", 64));
  EXPECT_EQ(rec.substr(208, 65), StringField("WELCOME1.ASC", 64));
  EXPECT_EQ(rec.substr(273, 7), std::string("\x02\x00\x14\x00\x0e\x00\x00", 7));
  EXPECT_EQ(rec.substr(280, 9), std::string("\x08\x08\x0d\x46\x46\x46\x03\x01\x4f", 9));
  EXPECT_EQ(rec.substr(289, 9), std::string("\x02\x03\x05\x02\x03\x05\x15\x07\x13", 9));
  EXPECT_EQ(rec.substr(298, 8), std::string("\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0b", 8));
  EXPECT_EQ(rec.substr(307, 8), std::string("\x02\x02\x01\x02\x02\x02\x01\x00", 8));
  // GenerateOnExit, ClearLineWithAnsi, PauseWithBbsCodes, CenterSubject.
  EXPECT_EQ(rec.substr(316, 4), std::string("\x00\x01\x01\x01", 4));
  EXPECT_EQ(rec.substr(320, 71), StringField(" <ENTER>=Next <S> Aborts ", 70));
  EXPECT_EQ(rec.substr(391, 41), StringField("\x01", 40));
  EXPECT_EQ(rec.substr(432, 41), StringField("\x05", 40));
  const char* exit_lines[9] = {
      "  Because of your actions in the past on this BBS, the",
      "  SysOp will not allow you to use this program.",
      "  Please contact the SysOp for more information.",
      "  You have already entered the maximum number of bulletins allowed",
      "  per user at any give time.  Please wait until one of your",
      "  bulletins expires, and try again then.  Thank you.",
      "  The maximum number of system bulletins has already been reached.",
      "  Please wait until someone's bulletin expires and try again ",
      "  later.  Thank you.",
  };
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(rec.substr(473 + 71 * k, 71), StringField(exit_lines[k], 70)) << "exit line " << k + 1;
  }
  EXPECT_EQ(rec.substr(1112, 36), StringField("<Your Name>", 35));
}

TEST(ConfigRecord, DefaultsLeaveReservedLastSaveDayAndColoursOfItem9Alone) {
  ConfigRecord c;
  c.Reserved.fill(0xAB);
  c.LastSaveDay = 45000;
  c.ItemFg[9] = 12;
  c.ItemBg[9] = 5;
  SetConfigDefaults(&c);
  EXPECT_EQ(c.Reserved[0], 0xAB);
  EXPECT_EQ(c.Reserved[58], 0xAB);
  EXPECT_EQ(c.LastSaveDay, 45000);
  EXPECT_EQ(c.ItemFg[9], 12);
  EXPECT_EQ(c.ItemBg[9], 5);
}

TEST(ConfigFile, SaveAndReloadKeepsEveryField) {
  ScratchDir dir;
  ConfigRecord c = Defaults();
  c.ExitMessages[1] = std::string(70, 'x');  // exactly its capacity
  c.Reserved[3] = 0x7F;
  c.ItemFg[9] = 9;
  c.LastSaveDay = 46000;
  ASSERT_TRUE(WriteConfigFile(dir / "CONFIG.TKW", c).ok());
  const std::string bytes = ReadBytes(dir / "CONFIG.TKW");
  ASSERT_EQ(bytes.size(), 1209u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[473]), 70);
  EXPECT_EQ(bytes.substr(474, 70), std::string(70, 'x'));
  EXPECT_EQ(bytes.substr(1207, 2), std::string("\xb0\xb3", 2));  // 46000 little-endian

  ConfigRecord back;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir / "config.tkw", &back).ok());
  EXPECT_EQ(back, c);
  EXPECT_EQ(back.BbsWaitChars, "\x01");
  EXPECT_FALSE(back.GenerateOnExit);
  EXPECT_TRUE(back.ClearLineWithAnsi);
  EXPECT_TRUE(back.PauseWithBbsCodes);
  EXPECT_TRUE(back.CenterSubject);
  EXPECT_FALSE(back.AllowAliases);

  // A rewrite over a longer file leaves exactly one record.
  WriteBytes(dir / "CONFIG.TKW", std::string(3000, 'z'));
  ASSERT_TRUE(WriteConfigFile(dir / "CONFIG.TKW", c).ok());
  EXPECT_EQ(ReadBytes(dir / "CONFIG.TKW").size(), 1209u);
}

TEST(ConfigRecord, TextBeyondCapacityIsCutWhenWritten) {
  ConfigRecord c = Defaults();
  c.BulletinFileName = "LONGER_THAN_TWELVE.TKW";
  ConfigBytes b{};
  EncodeConfig(c, b);
  EXPECT_EQ(b[0], 12);
  ConfigRecord back;
  DecodeConfig(b, &back);
  EXPECT_EQ(back.BulletinFileName, "LONGER_THAN_");
  EXPECT_EQ(back.DropFilePath, "DORINFO1.DEF");  // its neighbour untouched
}

TEST(ConfigRecord, AnyNonZeroByteReadsTrue) {
  ConfigBytes b{};
  EncodeConfig(Defaults(), b);
  b[316] = 0x80;
  b[279] = 2;
  ConfigRecord c;
  DecodeConfig(b, &c);
  EXPECT_TRUE(c.GenerateOnExit);
  EXPECT_TRUE(c.AllowAliases);
  EncodeConfig(c, b);
  EXPECT_EQ(b[316], 1);
}

// Damaged or foreign files: a clear error, no partial record, nothing out of
// bounds.
TEST(ConfigFile, MalformedFiles) {
  ScratchDir dir;
  ConfigBytes good{};
  EncodeConfig(Defaults(), good);
  const std::string record(good.begin(), good.end());
  std::string bad_lengths = record;
  for (std::size_t off : {0u, 13u, 78u, 320u, 391u, 473u, 1112u}) bad_lengths[off] = '\xff';

  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty", "", 100},
      {"1000 bytes", record.substr(0, 1000), 100},
      {"one byte short", record.substr(0, 1208), 100},
      {"1300 bytes", record + std::string(91, 'q'), 0},
      {"lengths beyond capacity", bad_lengths, 0},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "CONFIG.TKW", c.bytes);
    ConfigRecord cfg;
    cfg.SysopName = "untouched";
    const Status s = ReadConfigFile(RealFileSystem(), dir / "CONFIG.TKW", &cfg);
    EXPECT_EQ(s.code(), c.code) << c.name;
    if (!s.ok()) {
      EXPECT_EQ(cfg.SysopName, "untouched") << c.name;
    }
  }
  ConfigRecord cfg;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir / "CONFIG.TKW", &cfg).ok());
  EXPECT_EQ(cfg.BulletinFileName.size(), 12u);
  EXPECT_EQ(cfg.NextPrompt.size(), 70u);
  EXPECT_EQ(cfg.BbsWaitChars.size(), 40u);
  EXPECT_EQ(cfg.ExitMessages[1].size(), 70u);
  EXPECT_EQ(cfg.SysopName.size(), 35u);
  EXPECT_EQ(ReadConfigFile(RealFileSystem(), dir / "NONE.TKW", &cfg).code(), 2);
}

// A record the setup could not have written is refused naming its first
// bad field; the setup's own limits pass.
TEST(CheckConfig, EachFieldOutsideTheSetupsRangeIsNamed) {
  const struct {
    const char* what;
    void (*spoil)(ConfigRecord&);
    const char* named;  // a part of the cause; "" : accepted
  } cases[] = {
      {"defaults", [](ConfigRecord&) {}, ""},
      {"the setup's limits", [](ConfigRecord& c) {
         c.BulletinsPerUser = 200;
         c.TotalBulletins = 999;
         c.DaysToExpiration = 1;
         c.ItemX[1] = 80;
         c.ItemY[1] = 25;
         c.ItemFg[1] = 15;
         c.ItemBg[1] = 7;
         c.ItemFg[9] = c.ItemBg[9] = 0xEE;  // never set, shown or read
         c.AnsiOutputFile = "";             // no ANSI display file
         c.DropFilePath = "/srv/bbs/node 1/DOOR.SYS";
         c.NextPrompt = "\x1b[5m \xFE";  // shown text, not a name
       }, ""},
      {"per user 0", [](ConfigRecord& c) { c.BulletinsPerUser = 0; }, "Bulletins per User is 0, the setup takes 1 to 200"},
      {"per user 201", [](ConfigRecord& c) { c.BulletinsPerUser = 201; }, "Bulletins per User is 201"},
      {"total 1000", [](ConfigRecord& c) { c.TotalBulletins = 1000; }, "Total Bulletins is 1000, the setup takes 1 to 999"},
      {"days 366", [](ConfigRecord& c) { c.DaysToExpiration = 366; }, "Days to Expiration is 366"},
      {"days 0", [](ConfigRecord& c) { c.DaysToExpiration = 0; }, "Days to Expiration is 0"},
      {"column 81", [](ConfigRecord& c) { c.ItemX[3] = 81; }, "the Subject column is 81, the setup takes 1 to 80"},
      {"row 0", [](ConfigRecord& c) { c.ItemY[9] = 0; }, "the Text X2/Y2 row is 0"},
      {"foreground 16", [](ConfigRecord& c) { c.ItemFg[8] = 16; }, "the Text X1/Y1 foreground colour is 16"},
      {"background 8", [](ConfigRecord& c) { c.ItemBg[2] = 8; }, "the WhoTo background colour is 8"},
      {"bell in the data file", [](ConfigRecord& c) { c.BulletinFileName = "BULL\x07.TKW"; },
       "the data file's name has the byte 0x07 at 5"},
      {"0xFF in the template", [](ConfigRecord& c) { c.AnsiInputFile = "EX\xFF"; }, "ANSI input file's name has the byte 0xFF at 3"},
      {"ESC in a display file", [](ConfigRecord& c) { c.AsciiOutputFile = "\x1b[2J"; }, "ASCII output file's name has the byte 0x1B"},
      {"DEL in the drop file", [](ConfigRecord& c) { c.DropFilePath = "DOOR.SYS\x7f"; }, "drop file's name has the byte 0x7F"},
      {"tab in the ANSI output", [](ConfigRecord& c) { c.AnsiOutputFile = "A\tB"; }, "ANSI output file's name"},
      // No file at all: the door made "<name>.lck" of it and the nightly
      // run called the configuration missing.
      {"no data file name", [](ConfigRecord& c) { c.BulletinFileName = ""; }, "the data file's name is empty"},
      {"the directory itself", [](ConfigRecord& c) { c.BulletinFileName = "."; }, "the data file's name \".\" names a directory"},
      {"the parent", [](ConfigRecord& c) { c.BulletinFileName = ".."; }, "names a directory"},
      {"a folder", [](ConfigRecord& c) { c.BulletinFileName = "DATA\\"; }, "names a directory"},
      {"a slash folder", [](ConfigRecord& c) { c.BulletinFileName = "data/"; }, "names a directory"},
  };
  for (const auto& c : cases) {
    ConfigRecord cfg = Defaults();
    c.spoil(cfg);
    const Status s = CheckConfig(cfg, "CONFIG.TKW");
    if (*c.named == 0) {
      EXPECT_TRUE(s.ok()) << c.what << ": " << s.Report();
      continue;
    }
    EXPECT_EQ(s.code(), 100) << c.what;
    EXPECT_EQ(s.path(), "CONFIG.TKW") << c.what;
    EXPECT_NE(s.cause().find(c.named), std::string::npos) << c.what << ": " << s.cause();
  }
  // A file of nothing but 0xFF bytes is a configuration of nothing.
  ConfigRecord garbage;
  const ConfigBytes ff = [] {
    ConfigBytes b{};
    b.fill(0xFF);
    return b;
  }();
  DecodeConfig(ff, &garbage);
  EXPECT_EQ(CheckConfig(garbage, "CONFIG.TKW").code(), 100);
}

TEST(DirectoryOf, DosRulesAndSlashPaths) {
  struct Case {
    std::string path;
    std::string dir;
  } cases[] = {
      {"CONFIG.TKW", ""},
      {"C:\\BBS\\CONFIG.TKW", "C:\\BBS\\"},
      {"C:\\CONFIG.TKW", "C:\\"},
      {"\\CONFIG.TKW", "\\"},
      {"\\BBS\\CONFIG.TKW", "\\BBS\\"},
      {"D:CONFIG.TKW", "D:\\"},
      {"c:\\bbs\\x.cfg", "C:\\bbs\\"},
      {"/srv/bbs/config.tkw", "/srv/bbs/"},
      {"/config.tkw", "/"},
      {"bbs/config.tkw", "bbs/"},
      {"C:\\BBS\\\\CONFIG.TKW", "C:\\BBS\\"},  // exactly one separator at the end
      {"", ""},
      {"C", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
}

TEST(BulletinDataPath, HomeDirectoryThenFileName) {
  const ConfigRecord c = Defaults();
  EXPECT_EQ(BulletinDataPath(DirectoryOf("C:\\TKW\\CONFIG.TKW"), c), "C:\\TKW\\BULLETIN.TKW");
  EXPECT_EQ(BulletinDataPath(DirectoryOf("CONFIG.TKW"), c), "BULLETIN.TKW");
  EXPECT_EQ(BulletinDataPath(DirectoryOf("C:\\CONFIG.TKW"), c), "C:\\BULLETIN.TKW");
}

TEST(NameFromHome, RelativeNamesFromTheConfigurationsDirectory) {
  struct Case {
    std::string home;
    std::string name;
    std::string opened;
  };
  const Case cases[] = {
      {"/srv/bbs/", "EXHEADER.ANS", "/srv/bbs/EXHEADER.ANS"},
      {"/srv/bbs/", "display/WELCOME1.ANS", "/srv/bbs/display/WELCOME1.ANS"},
      {"/srv/bbs/", "../drop/DOOR.SYS", "/srv/bbs/../drop/DOOR.SYS"},
      {"board/", "DORINFO1.DEF", "board/DORINFO1.DEF"},
      {"/srv/bbs/", "/srv/bbs/node1/DOOR.SYS", "/srv/bbs/node1/DOOR.SYS"},
      {"/srv/bbs/", "\\BBS\\DORINFO1.DEF", "\\BBS\\DORINFO1.DEF"},
      {"C:\\TKW\\", "C:\\RA\\DORINFO1.DEF", "C:\\RA\\DORINFO1.DEF"},
      {"/srv/bbs/", "", ""},  // no ANSI display file stays none
      {"", "EXHEADER.ANS", "EXHEADER.ANS"},  // the configuration in the current directory
  };
  for (const Case& c : cases) EXPECT_EQ(NameFromHome(c.home, c.name), c.opened) << c.home << " + " << c.name;

  ConfigRecord cfg = Defaults();
  cfg.AnsiOutputFile = "";
  const ConfigRecord opened = WithNamesFromHome(cfg, "/srv/bbs/");
  EXPECT_EQ(opened.DropFilePath, "/srv/bbs/DORINFO1.DEF");
  EXPECT_EQ(opened.AnsiInputFile, "/srv/bbs/EXHEADER.ANS");
  EXPECT_EQ(opened.AnsiOutputFile, "");
  EXPECT_EQ(opened.AsciiOutputFile, "/srv/bbs/WELCOME1.ASC");
  EXPECT_EQ(opened.BulletinFileName, cfg.BulletinFileName);  // already taken from home by BulletinDataPath
}

TEST(ItemPosition, ClampedToTheScreen) {
  ConfigRecord cfg = Defaults();
  cfg.ItemX[1] = 0;
  cfg.ItemY[1] = 0;
  cfg.ItemX[2] = 200;
  cfg.ItemY[2] = 99;
  EXPECT_EQ(ItemPlace(cfg, 1), (Place{1, 1}));
  EXPECT_EQ(ItemPlace(cfg, 2), (Place{80, 25}));
  EXPECT_EQ(ItemPlace(cfg, 3), (Place{13, 5}));
  EXPECT_EQ(ItemPlace(cfg, 0), (Place{1, 1}));
  EXPECT_EQ(ItemPlace(cfg, 10), (Place{1, 1}));
}

}  // namespace
}  // namespace tkw
