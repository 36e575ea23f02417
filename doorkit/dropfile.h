// The drop files the kit reads: which file a path leads to, the readers of
// the three formats (and the door's FIX reading of one) into the caller
// record, and the reading of the file itself through the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_codes.h"
#include "common/fileio.h"
#include "common/filesystem.h"
#include "doorkit/end_reason.h"

namespace tkw::doorkit {

// Run-time error numbers for a drop file the kit cannot use: too few lines
// is a short read (100); a number field that is no number is the DOS
// run-time "invalid numeric format" (106).
inline constexpr int kDropFileShortRead = 100;
inline constexpr int kInvalidNumericFormat = dos_error::kInvalidNumericFormat;

// Which drop file a DropFilePath names, by its file name (letter case and
// directory ignored): DOOR.SYS, DOOR32.SYS, or otherwise DORINFO.
enum class DropFileKind : uint8_t { kDorinfo, kDoorSys, kDoor32Sys };
DropFileKind DropFileKindOf(std::string_view drop_file_path);

// The files a drop-file path leads to, in the order they are tried: DOOR.SYS
// and DOOR32.SYS as named; a DORINFOx.DEF (x a digit or a letter, any case:
// a BBS writes DORINFOn.DEF for node n) as named, then DORINFO1.DEF beside
// it; any other name DORINFO1.DEF in its directory.
std::vector<std::string> DropFileCandidates(const std::string& drop_file_path);
// The node a DORINFOn.DEF names by its n ("" for any other name).
std::string DorinfoNodeOf(std::string_view drop_file_path);

// A text from a drop file as the door may use it: control bytes (below 32,
// 127 and 255) removed, so a name cannot carry a terminal command into the
// bulletins every caller sees.
std::string DropFileText(std::string_view text);

// The caller record: who is calling and over which line, as a drop file,
// the FIX reading of one or local mode says it. Pure data, so the readers
// below can be tested as a table; the kit holds the one record of the run
// (DoorSetCaller), which the run then changes.
struct DoorCaller {
  std::string UserName;    // at most 35
  std::string SysopName;   // at most 35
  std::string BbsName;     // at most 35
  std::string BaudText;    // at most 35
  std::string Location;    // at most 255
  int16_t Security = 0;
  int16_t MinutesLeft = 0;
  // The sysop at the console: set by /L alone. No drop file ever sets it,
  // whatever its port or comm type says, for the caller's line would then
  // carry the sysop's status bar and reach the sysop's keys. In the kit's
  // record it is also set when the caller's line cannot open.
  bool LocalMode = false;
  uint8_t Ansi = 0;
  uint8_t ComPort = 0;
  // DOOR32.SYS only: the inherited socket descriptor (comm type 2), or -1.
  int SocketHandle = -1;
  // The BBS's node the caller is on, as the drop file names it (DOOR.SYS
  // line 4, DOOR32.SYS line 11, the n of DORINFOn.DEF); "" when it does not.
  std::string Node;
};

// The lines of one drop file, read by line number (from 1). Every field
// access names its line, so a fault in the file is reported where it is; the
// first fault is kept: a file too short for a line is code 100, a number
// field that is no number code 106. The lines and the path must outlive it.
class DropFileLines {
 public:
  DropFileLines(const std::vector<std::string>& lines, const std::string& path) : lines_(lines), path_(path) {}

  // Line n; null when the file ends before it.
  const std::string* Get(size_t n);
  // Line n without its control bytes (DropFileText), or empty when the
  // file ends before it.
  std::string Text(size_t n);
  // Line n as a decimal number, blanks around it and a sign allowed, clamped
  // to [lo, hi]; 0 when it is none.
  long Number(size_t n, long lo, long hi);
  const Status& status() const { return status_; }

 private:
  const std::vector<std::string>& lines_;
  const std::string& path_;
  Status status_;
};

// The readers of the three formats, over the file's lines (line 1 first).
// A file too short for the fields read gives code 100, a number field that
// is no number code 106; the cause names the line. Over-long texts are cut
// to their field's size; numbers beyond the 16-bit range are clamped.
Status ParseDorinfo(const std::vector<std::string>& lines, const std::string& path,
                    DoorCaller* data);
Status ParseDoorSys(const std::vector<std::string>& lines, const std::string& path,
                    DoorCaller* data);  // full or short form, by what the file holds

Status ParseDoor32Sys(const std::vector<std::string>& lines, const std::string& path,
                      DoorCaller* data);
// A DORINFO-style file as the door's FIX mode reads it: all twelve lines
// must be there (else code 100); line 4 is not read (the caller is on the
// line whatever it says); 5 the connection text; 7 and 8 the name, joined by one blank
// (an empty last name leaves it ending in one) and ProperCase'd; 9 the
// location; 11 and 12 security and minutes (code 106 when no number). The
// caller has ANSI.
Status ParseFixDropFile(const std::vector<std::string>& lines, const std::string& path, DoorCaller* data);

// The kit's name rule for drop-file names: the first character and every
// one after a blank or a hyphen upper-cased (a-z), every other A-Z lowered.
std::string NameCase(std::string_view name);
// The door's name rule (FIX mode and typed names): lower-cases A-Z, then
// upper-cases the first letter a-z of each blank-separated word; digits and
// other bytes neither count as the word's first letter nor end the search
// for it ("3com" gives "3Com").
std::string ProperCase(std::string_view text);

// Reads the drop file the path names (its kind by its name, DropFileKindOf;
// the file the first of DropFileCandidates found) into *caller. Nothing
// when it was read; otherwise the end the run must take: code 6 when its
// directory cannot be entered, 5 when no candidate is there, a failure
// with its run-time error number when it cannot be read or is malformed.
// *found names the file as spelt on disk, or the one looked for when none
// was; it is left alone when the directory cannot be entered.
[[nodiscard]] std::optional<EndReason> ReadDropFile(FileSystem& fs, const std::string& drop_file_path,
                                                    DoorCaller* caller, std::string* found);

}  // namespace tkw::doorkit
