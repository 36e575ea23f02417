#include "common/config.h"

#include <algorithm>
#include <memory>

#include "common/filesystem.h"
#include "common/record_codec.h"
#include "common/text.h"

namespace tkw {

using namespace layout;

void EncodeConfig(const ConfigRecord& c, std::span<std::uint8_t, kConfigRecordSize> out) {
  using namespace codec;
  std::span<std::uint8_t> r(out);
  PutString(r, kOffBulletinFileName, kBulletinFileNameCap, c.BulletinFileName);
  PutString(r, kOffDropFilePath, kPathCap, c.DropFilePath);
  PutString(r, kOffAnsiInputFile, kPathCap, c.AnsiInputFile);
  PutString(r, kOffAnsiOutputFile, kPathCap, c.AnsiOutputFile);
  PutString(r, kOffAsciiOutputFile, kPathCap, c.AsciiOutputFile);
  PutU16(r, kOffBulletinsPerUser, c.BulletinsPerUser);
  PutU16(r, kOffTotalBulletins, c.TotalBulletins);
  PutU16(r, kOffDaysToExpiration, c.DaysToExpiration);
  PutBool(r, kOffAllowAliases, c.AllowAliases);
  for (std::size_t k = 1; k <= kItemCount; ++k) {
    r[kOffItemX + k - 1] = c.ItemX[k];
    r[kOffItemY + k - 1] = c.ItemY[k];
    r[kOffItemFg + k - 1] = c.ItemFg[k];
    r[kOffItemBg + k - 1] = c.ItemBg[k];
  }
  PutBool(r, kOffGenerateOnExit, c.GenerateOnExit);
  PutBool(r, kOffClearLineWithAnsi, c.ClearLineWithAnsi);
  PutBool(r, kOffPauseWithBbsCodes, c.PauseWithBbsCodes);
  PutBool(r, kOffCenterSubject, c.CenterSubject);
  PutString(r, kOffNextPrompt, kNextPromptCap, c.NextPrompt);
  PutString(r, kOffBbsWaitChars, kWaitCharsCap, c.BbsWaitChars);
  PutString(r, kOffPreTextChars, kWaitCharsCap, c.PreTextChars);
  for (std::size_t k = 1; k <= kExitMessageCount; ++k) {
    PutString(r, kOffExitMessages + StringSize(kExitMessageCap) * (k - 1), kExitMessageCap, c.ExitMessages[k]);
  }
  PutString(r, kOffSysopName, kSysopNameCap, c.SysopName);
  std::copy(c.Reserved.begin(), c.Reserved.end(), r.begin() + kOffConfigReserved);
  PutU16(r, kOffLastSaveDay, c.LastSaveDay);
}

void DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize> in, ConfigRecord* c) {
  using namespace codec;
  std::span<const std::uint8_t> r(in);
  c->BulletinFileName = GetString(r, kOffBulletinFileName, kBulletinFileNameCap);
  c->DropFilePath = GetString(r, kOffDropFilePath, kPathCap);
  c->AnsiInputFile = GetString(r, kOffAnsiInputFile, kPathCap);
  c->AnsiOutputFile = GetString(r, kOffAnsiOutputFile, kPathCap);
  c->AsciiOutputFile = GetString(r, kOffAsciiOutputFile, kPathCap);
  c->BulletinsPerUser = GetU16(r, kOffBulletinsPerUser);
  c->TotalBulletins = GetU16(r, kOffTotalBulletins);
  c->DaysToExpiration = GetU16(r, kOffDaysToExpiration);
  c->AllowAliases = GetBool(r, kOffAllowAliases);
  c->ItemX[0] = c->ItemY[0] = c->ItemFg[0] = c->ItemBg[0] = 0;
  for (std::size_t k = 1; k <= kItemCount; ++k) {
    c->ItemX[k] = r[kOffItemX + k - 1];
    c->ItemY[k] = r[kOffItemY + k - 1];
    c->ItemFg[k] = r[kOffItemFg + k - 1];
    c->ItemBg[k] = r[kOffItemBg + k - 1];
  }
  c->GenerateOnExit = GetBool(r, kOffGenerateOnExit);
  c->ClearLineWithAnsi = GetBool(r, kOffClearLineWithAnsi);
  c->PauseWithBbsCodes = GetBool(r, kOffPauseWithBbsCodes);
  c->CenterSubject = GetBool(r, kOffCenterSubject);
  c->NextPrompt = GetString(r, kOffNextPrompt, kNextPromptCap);
  c->BbsWaitChars = GetString(r, kOffBbsWaitChars, kWaitCharsCap);
  c->PreTextChars = GetString(r, kOffPreTextChars, kWaitCharsCap);
  c->ExitMessages[0].clear();
  for (std::size_t k = 1; k <= kExitMessageCount; ++k) {
    c->ExitMessages[k] = GetString(r, kOffExitMessages + StringSize(kExitMessageCap) * (k - 1), kExitMessageCap);
  }
  c->SysopName = GetString(r, kOffSysopName, kSysopNameCap);
  std::copy(r.begin() + kOffConfigReserved, r.begin() + kOffConfigReserved + kConfigReservedSize,
            c->Reserved.begin());
  c->LastSaveDay = GetU16(r, kOffLastSaveDay);
}

Status ReadConfigFile(FileSystem& fs, const std::string& path, ConfigRecord* cfg) {
  std::unique_ptr<File> file;
  Status s = fs.Open(path, OpenMode::kRead, &file);
  if (!s.ok()) return s;
  ConfigBytes bytes{};
  s = file->ReadExact(bytes.data(), bytes.size(), path);
  if (!s.ok()) return s;
  s = file->Close();
  if (!s.ok()) return s;
  DecodeConfig(bytes, cfg);
  return Status::Ok();
}

namespace {

std::string HexByte(unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

}  // namespace

std::string ConfigProblem(const ConfigRecord& cfg) {
  auto refuse = [](const std::string& what) { return what; };
  const struct {
    const char* name;
    std::uint16_t value, low, high;
  } numbers[] = {
      {"Bulletins per User", cfg.BulletinsPerUser, 1, 200},
      {"Total Bulletins", cfg.TotalBulletins, 1, 999},
      {"Days to Expiration", cfg.DaysToExpiration, 1, 365},
  };
  for (const auto& n : numbers) {
    if (n.value < n.low || n.value > n.high) {
      return refuse(std::string(n.name) + " is " + std::to_string(n.value) + ", the setup takes " +
                    std::to_string(n.low) + " to " + std::to_string(n.high));
    }
  }
  static constexpr const char* kItemNames[kItemCount + 1] = {
      "", "WhoFrom", "WhoTo", "Subject", "Created", "Expires", "Number", "Prompts", "Text X1/Y1", "Text X2/Y2"};
  for (std::size_t k = 1; k <= kItemCount; ++k) {
    const std::string item = kItemNames[k];
    const struct {
      const char* what;
      std::uint8_t value, low, high;
      bool checked;
    } fields[] = {
        {" column", cfg.ItemX[k], 1, 80, true},
        {" row", cfg.ItemY[k], 1, 25, true},
        // Entry 9's colours are never set, shown or read.
        {" foreground colour", cfg.ItemFg[k], 0, 15, k != static_cast<std::size_t>(item::kTextBottomRight)},
        {" background colour", cfg.ItemBg[k], 0, 7, k != static_cast<std::size_t>(item::kTextBottomRight)},
    };
    for (const auto& f : fields) {
      if (f.checked && (f.value < f.low || f.value > f.high)) {
        return refuse("the " + item + f.what + " is " + std::to_string(f.value) + ", the setup takes " +
                      std::to_string(f.low) + " to " + std::to_string(f.high));
      }
    }
  }
  const struct {
    const char* name;
    const std::string* value;
  } names[] = {
      {"the data file's name", &cfg.BulletinFileName},
      {"the drop file's name", &cfg.DropFilePath},
      {"the ANSI input file's name", &cfg.AnsiInputFile},
      {"the ANSI output file's name", &cfg.AnsiOutputFile},
      {"the ASCII output file's name", &cfg.AsciiOutputFile},
  };
  for (const auto& n : names) {
    for (std::size_t i = 0; i < n.value->size(); ++i) {
      const auto b = static_cast<unsigned char>((*n.value)[i]);
      if (b < 32 || b > 126) {
        return refuse(std::string(n.name) + " has the byte " + HexByte(b) + " at " + std::to_string(i + 1) +
                      ", not printable ASCII");
      }
    }
  }
  // The data file must be a file: with no name, or the name of a directory,
  // its lock file would be made beside nothing and the nightly run would
  // call the board's configuration missing.
  const std::string& data = cfg.BulletinFileName;
  if (data.empty()) return refuse("the data file's name is empty");
  if (data == "." || data == ".." || data.back() == '/' || data.back() == '\\') {
    return refuse("the data file's name \"" + data + "\" names a directory, not a file");
  }
  return {};
}

Status CheckConfig(const ConfigRecord& cfg, const std::string& path) {
  const std::string problem = ConfigProblem(cfg);
  if (problem.empty()) return Status::Ok();
  return Status::Error(dos_error::kDiskReadError, path, "damaged: " + problem + " (mend it with tkwsetup)");
}

void SetConfigDefaults(ConfigRecord* c) {
  c->BulletinFileName = "BULLETIN.TKW";
  c->DropFilePath = "DORINFO1.DEF";
  c->AnsiInputFile = "EXHEADER.ANS";
  c->AnsiOutputFile = "WELCOME1.ANS";
  c->AsciiOutputFile = "WELCOME1.ASC";
  c->BulletinsPerUser = 2;
  c->TotalBulletins = 20;
  c->DaysToExpiration = 14;
  c->AllowAliases = false;
  struct Item {
    std::uint8_t x, y, fg, bg;
  };
  static constexpr Item kItems[kItemCount + 1] = {
      {0, 0, 0, 0},                                                      // not an item
      {8, 2, 15, 2},   {8, 3, 15, 2}, {13, 5, 15, 1}, {70, 2, 15, 2},    // 1-4
      {70, 3, 15, 2},  {70, 5, 15, 2}, {3, 21, 15, 1}, {1, 7, 11, 0},    // 5-8
      {79, 19, 0, 0},                                                    // 9: colours not set
  };
  for (std::size_t k = 1; k <= kItemCount; ++k) {
    c->ItemX[k] = kItems[k].x;
    c->ItemY[k] = kItems[k].y;
    if (k != static_cast<std::size_t>(item::kTextBottomRight)) {
      c->ItemFg[k] = kItems[k].fg;
      c->ItemBg[k] = kItems[k].bg;
    }
  }
  c->GenerateOnExit = false;
  c->ClearLineWithAnsi = true;
  c->PauseWithBbsCodes = true;
  c->CenterSubject = true;
  c->NextPrompt = " <ENTER>=Next <S> Aborts ";
  c->BbsWaitChars = "\x01";
  c->PreTextChars = "\x05";
  c->ExitMessages[1] = "  Because of your actions in the past on this BBS, the";
  c->ExitMessages[2] = "  SysOp will not allow you to use this program.";
  c->ExitMessages[3] = "  Please contact the SysOp for more information.";
  c->ExitMessages[4] = "  You have already entered the maximum number of bulletins allowed";
  c->ExitMessages[5] = "  per user at any give time.  Please wait until one of your";
  c->ExitMessages[6] = "  bulletins expires, and try again then.  Thank you.";
  c->ExitMessages[7] = "  The maximum number of system bulletins has already been reached.";
  c->ExitMessages[8] = "  Please wait until someone's bulletin expires and try again ";
  c->ExitMessages[9] = "  later.  Thank you.";
  c->SysopName = "<Your Name>";
}

std::string DirectoryOf(const std::string& path) {
  std::string drive;
  std::string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    drive = std::string(1, UpperAscii(path[0])) + ":";
    rest = path.substr(2);
  }
  const auto last = rest.find_last_of("\\/");
  std::string dir = last == std::string::npos ? std::string() : rest.substr(0, last + 1);
  if (drive.empty() && dir.empty()) return {};
  // The prefix ends in the kind of separator the path itself used last.
  const char sep = dir.empty() ? '\\' : dir.back();
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return drive + dir + sep;
}

std::string BulletinDataPath(const std::string& home_directory, const ConfigRecord& cfg) {
  return home_directory + cfg.BulletinFileName;
}

std::string NameFromHome(const std::string& home_directory, const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
    return name;
  }
  return home_directory + name;
}

ConfigRecord WithNamesFromHome(const ConfigRecord& cfg, const std::string& home_directory) {
  ConfigRecord out = cfg;
  for (std::string* name : {&out.DropFilePath, &out.AnsiInputFile, &out.AnsiOutputFile, &out.AsciiOutputFile}) {
    *name = NameFromHome(home_directory, *name);
  }
  return out;
}

TextWindow TextWindowOf(const ConfigRecord& cfg) {
  return TextWindow{StoredItemPlace(cfg, item::kTextTopLeft), StoredItemPlace(cfg, item::kTextBottomRight),
                    ItemColours(cfg, item::kTextTopLeft)};
}

Place StoredItemPlace(const ConfigRecord& cfg, int k) {
  if (k < 1 || k > static_cast<int>(kItemCount)) return Place{};
  const auto i = static_cast<std::size_t>(k);
  return Place{cfg.ItemX[i], cfg.ItemY[i]};
}

Colours ItemColours(const ConfigRecord& cfg, int k) {
  if (k < 1 || k > static_cast<int>(kItemCount)) return Colours{};
  const auto i = static_cast<std::size_t>(k);
  return Colours{cfg.ItemFg[i], cfg.ItemBg[i]};
}

Place ItemPlace(const ConfigRecord& cfg, int k) { return OnScreen(StoredItemPlace(cfg, k)); }

}  // namespace tkw
