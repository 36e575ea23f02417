// Sizes and offsets of the two shared record layouts: the configuration
// record and the records of the bulletin data file. The encoders and decoders
// of config.cpp and bulletins.cpp both take every offset from here, so a
// reader and a writer can never disagree about where a field lies.
#pragma once

#include <cstddef>

namespace tkw::layout {

// A length-prefixed string of capacity n occupies one length byte plus n.
constexpr std::size_t StringSize(std::size_t capacity) { return capacity + 1; }

// ---------------------------------------------------------------------------
// ConfigRecord: one record of 1209 bytes, alone in the configuration file.
inline constexpr std::size_t kConfigRecordSize = 1209;

inline constexpr std::size_t kBulletinFileNameCap = 12;
inline constexpr std::size_t kPathCap = 64;  // DropFilePath and the three display/template paths
inline constexpr std::size_t kNextPromptCap = 70;
inline constexpr std::size_t kWaitCharsCap = 40;  // BbsWaitChars and PreTextChars
inline constexpr std::size_t kExitMessageCap = 70;
inline constexpr std::size_t kExitMessageCount = 9;
inline constexpr std::size_t kSysopNameCap = 35;
inline constexpr std::size_t kItemCount = 9;
inline constexpr std::size_t kConfigReservedSize = 59;

inline constexpr std::size_t kOffBulletinFileName = 0;
inline constexpr std::size_t kOffDropFilePath = 13;
inline constexpr std::size_t kOffAnsiInputFile = 78;
inline constexpr std::size_t kOffAnsiOutputFile = 143;
inline constexpr std::size_t kOffAsciiOutputFile = 208;
inline constexpr std::size_t kOffBulletinsPerUser = 273;
inline constexpr std::size_t kOffTotalBulletins = 275;
inline constexpr std::size_t kOffDaysToExpiration = 277;
inline constexpr std::size_t kOffAllowAliases = 279;
inline constexpr std::size_t kOffItemX = 280;
inline constexpr std::size_t kOffItemY = 289;
inline constexpr std::size_t kOffItemFg = 298;
inline constexpr std::size_t kOffItemBg = 307;
inline constexpr std::size_t kOffGenerateOnExit = 316;
inline constexpr std::size_t kOffClearLineWithAnsi = 317;
inline constexpr std::size_t kOffPauseWithBbsCodes = 318;
inline constexpr std::size_t kOffCenterSubject = 319;
inline constexpr std::size_t kOffNextPrompt = 320;
inline constexpr std::size_t kOffBbsWaitChars = 391;
inline constexpr std::size_t kOffPreTextChars = 432;
inline constexpr std::size_t kOffExitMessages = 473;  // line k at 473 + 71 * (k - 1)
inline constexpr std::size_t kOffSysopName = 1112;
inline constexpr std::size_t kOffConfigReserved = 1148;
inline constexpr std::size_t kOffLastSaveDay = 1207;

// Each field starts where the one before it ends, and the last one ends at
// the record's end: the layout has no gaps and no overlap.
static_assert(kOffDropFilePath == kOffBulletinFileName + StringSize(kBulletinFileNameCap));
static_assert(kOffAnsiInputFile == kOffDropFilePath + StringSize(kPathCap));
static_assert(kOffAnsiOutputFile == kOffAnsiInputFile + StringSize(kPathCap));
static_assert(kOffAsciiOutputFile == kOffAnsiOutputFile + StringSize(kPathCap));
static_assert(kOffBulletinsPerUser == kOffAsciiOutputFile + StringSize(kPathCap));
static_assert(kOffTotalBulletins == kOffBulletinsPerUser + 2);
static_assert(kOffDaysToExpiration == kOffTotalBulletins + 2);
static_assert(kOffAllowAliases == kOffDaysToExpiration + 2);
static_assert(kOffItemX == kOffAllowAliases + 1);
static_assert(kOffItemY == kOffItemX + kItemCount);
static_assert(kOffItemFg == kOffItemY + kItemCount);
static_assert(kOffItemBg == kOffItemFg + kItemCount);
static_assert(kOffGenerateOnExit == kOffItemBg + kItemCount);
static_assert(kOffClearLineWithAnsi == kOffGenerateOnExit + 1);
static_assert(kOffPauseWithBbsCodes == kOffClearLineWithAnsi + 1);
static_assert(kOffCenterSubject == kOffPauseWithBbsCodes + 1);
static_assert(kOffNextPrompt == kOffCenterSubject + 1);
static_assert(kOffBbsWaitChars == kOffNextPrompt + StringSize(kNextPromptCap));
static_assert(kOffPreTextChars == kOffBbsWaitChars + StringSize(kWaitCharsCap));
static_assert(kOffExitMessages == kOffPreTextChars + StringSize(kWaitCharsCap));
static_assert(kOffSysopName == kOffExitMessages + kExitMessageCount * StringSize(kExitMessageCap));
static_assert(kOffConfigReserved == kOffSysopName + StringSize(kSysopNameCap));
static_assert(kOffLastSaveDay == kOffConfigReserved + kConfigReservedSize);
static_assert(kConfigRecordSize == kOffLastSaveDay + 2);

// ---------------------------------------------------------------------------
// Bulletin data file: records of 1897 bytes; record 0 is the header.
inline constexpr std::size_t kBulletinRecordSize = 1897;

// BulletinFileHeader (record 0).
inline constexpr std::size_t kOffHeaderReserved = 0;
inline constexpr std::size_t kOffBulletinCount = 1;
inline constexpr std::size_t kOffHeaderUnused = 3;
inline constexpr std::size_t kHeaderUnusedSize = 1894;
static_assert(kOffHeaderUnused + kHeaderUnusedSize == kBulletinRecordSize);

// BulletinRecord (records 1 to BulletinCount).
inline constexpr std::size_t kNameCap = 35;  // UserName, WhoFrom, WhoTo
inline constexpr std::size_t kSubjectCap = 45;
inline constexpr std::size_t kGridRows = 22;
inline constexpr std::size_t kGridCols = 79;
inline constexpr std::size_t kGridSize = kGridRows * kGridCols;

inline constexpr std::size_t kOffRecordReserved = 0;
inline constexpr std::size_t kOffUserName = 1;
inline constexpr std::size_t kOffWhoFrom = 37;
inline constexpr std::size_t kOffWhoTo = 73;
inline constexpr std::size_t kOffSubject = 109;
inline constexpr std::size_t kOffExpires = 155;
inline constexpr std::size_t kOffCreated = 157;
inline constexpr std::size_t kOffTextGrid = 159;

static_assert(kOffUserName == kOffRecordReserved + 1);
static_assert(kOffWhoFrom == kOffUserName + StringSize(kNameCap));
static_assert(kOffWhoTo == kOffWhoFrom + StringSize(kNameCap));
static_assert(kOffSubject == kOffWhoTo + StringSize(kNameCap));
static_assert(kOffExpires == kOffSubject + StringSize(kSubjectCap));
static_assert(kOffCreated == kOffExpires + 2);
static_assert(kOffTextGrid == kOffCreated + 2);
static_assert(kBulletinRecordSize == kOffTextGrid + kGridSize);

// A data file holding only its header; the door's exit routine erases a data
// file smaller than this many bytes (one that holds no bulletin).
inline constexpr std::size_t kEmptyDataFileLimit = 2000;

}  // namespace tkw::layout
