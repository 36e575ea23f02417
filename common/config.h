// The configuration record that all three programs share, its file, and the
// home directory rule.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/fileio.h"
#include "common/filesystem.h"
#include "common/places.h"
#include "common/records.h"

namespace tkw {

inline constexpr const char* kDefaultConfigFile = "CONFIG.TKW";

// Display items, the index k into ItemX, ItemY, ItemFg and ItemBg.
namespace item {
inline constexpr int kWhoFrom = 1;
inline constexpr int kWhoTo = 2;
inline constexpr int kSubject = 3;
inline constexpr int kCreated = 4;
inline constexpr int kExpires = 5;
inline constexpr int kNumber = 6;
inline constexpr int kPrompt = 7;
inline constexpr int kTextTopLeft = 8;      // and the text colours
inline constexpr int kTextBottomRight = 9;  // colours not used
}  // namespace item

// The record in memory. Strings hold only their text (at most the capacity
// of their field; longer text is cut at the capacity when written). Arrays of
// items and exit lines are indexed from 1 as the fields are numbered; entry 0
// is not part of the record and is never stored.
struct ConfigRecord {
  std::string BulletinFileName;  // string[12]
  std::string DropFilePath;      // string[64]
  std::string AnsiInputFile;     // string[64]
  std::string AnsiOutputFile;    // string[64]; empty: no ANSI display file
  std::string AsciiOutputFile;   // string[64]
  std::uint16_t BulletinsPerUser = 0;
  std::uint16_t TotalBulletins = 0;
  std::uint16_t DaysToExpiration = 0;
  bool AllowAliases = false;
  std::array<std::uint8_t, layout::kItemCount + 1> ItemX{};   // [1..9]
  std::array<std::uint8_t, layout::kItemCount + 1> ItemY{};   // [1..9]
  std::array<std::uint8_t, layout::kItemCount + 1> ItemFg{};  // [1..9]
  std::array<std::uint8_t, layout::kItemCount + 1> ItemBg{};  // [1..9]
  bool GenerateOnExit = false;
  bool ClearLineWithAnsi = false;
  bool PauseWithBbsCodes = false;
  bool CenterSubject = false;
  std::string NextPrompt;    // string[70]
  std::string BbsWaitChars;  // string[40]
  std::string PreTextChars;  // string[40]
  std::array<std::string, layout::kExitMessageCount + 1> ExitMessages;  // [1..9], string[70]
  std::string SysopName;                                              // string[35]
  std::array<std::uint8_t, layout::kConfigReservedSize> Reserved{};   // kept as read
  std::uint16_t LastSaveDay = 0;

  bool operator==(const ConfigRecord&) const = default;
};

using ConfigBytes = std::array<std::uint8_t, layout::kConfigRecordSize>;

// Field by field, little-endian. Encoding writes zero bytes behind each
// string's text. Decoding never trusts a length byte: one above the field's
// capacity is taken as the capacity.
void EncodeConfig(const ConfigRecord& cfg, std::span<std::uint8_t, layout::kConfigRecordSize> out);
void DecodeConfig(std::span<const std::uint8_t, layout::kConfigRecordSize> in, ConfigRecord* cfg);

// Reads the first 1209 bytes of the file; bytes behind them are ignored. A
// missing file is code 2, a shorter file code 100; *cfg is left untouched on
// any error, so no partial record is ever used.
Status ReadConfigFile(FileSystem& fs, const std::string& path, ConfigRecord* cfg);

// Whether the record is one the setup could have written: every number
// within the range the setup lets the sysop type (bulletins per user 1 to
// 200, total bulletins 1 to 999, days 1 to 365, the items' columns 1 to 80
// and rows 1 to 25, foregrounds 0 to 15 and backgrounds 0 to 7), and every
// file name made of printable ASCII only. A file of garbage (all 0xFF, a
// disk block) would otherwise name files to create and erase by binary
// names. The first field that is not is code 100 on path, its cause naming
// the field and what the setup allows.
Status CheckConfig(const ConfigRecord& cfg, const std::string& path);
// The same check's finding alone ("Days to Expiration is 0, the setup
// allows 1 to 365"), at most 76 characters; empty when the record is sound.
std::string ConfigProblem(const ConfigRecord& cfg);

// Every field that has a default gets it; Reserved, LastSaveDay and entry 9
// of ItemFg and ItemBg are left as they are.
void SetConfigDefaults(ConfigRecord* cfg);

// The directory prefix of a path: empty, or ending in exactly one separator,
// so that a file name appended to it names a file in that directory. A drive
// letter is upper-cased. The prefix ends in '/' when the path's last
// separator is '/', otherwise in '\'.
std::string DirectoryOf(const std::string& path);

// HomeDirectory followed by BulletinFileName.
std::string BulletinDataPath(const std::string& home_directory, const ConfigRecord& cfg);

// A file name from the configuration as the programs open it: a relative
// name is taken from the configuration file's directory (home_directory),
// wherever the program was started; a name that starts with a separator or
// a drive, or an empty one (no such file), is taken as it stands. For a
// configuration in the current directory nothing changes.
std::string NameFromHome(const std::string& home_directory, const std::string& name);

// The configuration with DropFilePath and the three display and template
// names taken from home_directory (NameFromHome): the names as every
// program opens them. The record as read is left as it is.
ConfigRecord WithNamesFromHome(const ConfigRecord& cfg, const std::string& home_directory);

// The text window of items 8 and 9 as stored; see TextWindow for its views.
TextWindow TextWindowOf(const ConfigRecord& cfg);

// Display item k (1..9) as stored: its place (unchecked) and its colours.
Place StoredItemPlace(const ConfigRecord& cfg, int k);
Colours ItemColours(const ConfigRecord& cfg, int k);

// Position of display item k (1..9) on the 80 x 25 screen, clamped there:
// column 1 to 80, row 1 to 25 (a stored 0 becomes 1). Any other k is at 1, 1.
Place ItemPlace(const ConfigRecord& cfg, int k);

}  // namespace tkw
