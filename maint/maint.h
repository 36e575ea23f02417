// The daily maintenance run: removes the bulletins whose expiry day has come
// and those the sysop names on the command line, compacts the data file and
// regenerates the display files, or deletes them all when no bulletin is
// left. The exit code tells the BBS's event whether the display files were
// regenerated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/exit_codes.h"
#include "common/fileio.h"
#include "common/filesystem.h"
#include "common/generator.h"
#include "common/text.h"
#include "common/version.h"
#include "maint/console.h"

namespace tkw::maint {

// The console texts, in CP437 (0xFE is the small square).
namespace text {
inline constexpr std::string_view kBanner = " Tackwright v" TKW_VERSION " \xFE Bulletins for the BBS ";
inline constexpr std::string_view kTitle = " \xFE\xFE Daily Bulletin Maintenance \xFE\xFE ";
inline constexpr std::string_view kSearching = "\xFE Searching for expired bulletins...";
inline constexpr std::string_view kFound = " found.";
inline constexpr std::string_view kRemoving = "\xFE Removing expired bulletins from file...";
inline constexpr std::string_view kGenerating = "\xFE Generating the bulletins...";
inline constexpr std::string_view kDone = "done!";
inline constexpr std::string_view kNoneExpire = "\xFE No bulletins expire today.  Leaving existing bulletin files.";
inline constexpr std::string_view kWarning = "\xFE Warning: ";
inline constexpr std::string_view kNoneLeft = "\xFE No bulletins exist to generate today!  Removing bulletin files.";
// A caller's text that no bulletin holds, named each night until it is
// brought back or seen to.
inline constexpr std::string_view kKeptText = "\xFE Kept text of ";
}  // namespace text

// Parameter 1 as a configuration name: "/F" and "-F" in any case stand for
// CONFIG.TKW in the current directory; anything else is the name itself
// (empty when there is no parameter).
std::string ConfigNameOf(std::string_view param1);

// A display-number parameter as the record number it names among m
// bulletins, or 0 when it is not a decimal number from 1 to m.
int RecordNumberOfParam(std::string_view param, int m);

// Everything one run works with; main owns it, the routines below take it.
struct MaintState {
  MaintState(FileSystem& fs, std::vector<std::string> params, MaintConsole& console, const DateClock& clock)
      : Params(std::move(params)), Console(console), Clock(clock), Fs(fs), DataFile(fs) {}

  // The command line behind the program name: Params[0] is parameter 1.
  std::vector<std::string> Params;
  MaintConsole& Console;
  const DateClock& Clock;
  // Every file of the run, the configuration included, goes through this one.
  FileSystem& Fs;
  GenerateOptions Generate;

  std::string ConfigName;
  std::string HomeDirectory;
  std::string DataFileName;  // HomeDirectory + BulletinFileName
  ConfigRecord Config;
  // Open, and holding the writer lock, from reading the header to the end.
  LockedBulletinFile DataFile;
  int m = 0;  // BulletinCount as it stands
  // RemovalMarks[i] for record number i (1..m); entry 0 is unused.
  std::vector<bool> RemovalMarks;
  std::uint16_t Found = 0;
  std::uint16_t Today = 0;
  // Set with the failure it comes with when the header template could not
  // be copied (unreadable, or the ANSI file itself): the run ends with its
  // own code for that, not the DOS number.
  bool TemplateNotCopied = false;

  // Parameter n (1-based), empty when absent.
  std::string Param(std::size_t n) const { return n >= 1 && n <= Params.size() ? Params[n - 1] : std::string(); }
  bool Force() const { return UpperCase(Param(2)) == "/F"; }
};

// How a run ended: an exit code, or a failed file operation whose DOS error
// number is the exit code and whose report the program shows.
struct MaintOutcome {
  int ExitCode = 0;
  Status Error;
};

// The whole run: the banner, the configuration, the data file (locked from
// its header to the end), the search and removal, then the display files
// regenerated, or deleted with the data file when no bulletin is left.
MaintOutcome RunMaintenance(MaintState& st);

// The search for expired and named bulletins, and their removal by
// compaction. Lowers st.m by the records removed.
Status SearchAndRemoveExpired(MaintState& st);

// What the rest of the run needs that can be seen before the data file is
// compacted: when bulletins will be left to show (regenerating), display
// names that clash and a header template that cannot be read (that one
// setting st.TemplateNotCopied); then display files that cannot be written, or erased, where they lie
// (their DOS error number, the display file named).
Status CheckBeforeRemoving(MaintState& st, bool regenerating);

// True when a display file is missing or older than the data file: the door
// saved bulletins that the display files do not show yet.
bool DisplayFilesBehind(MaintState& st);

// Sets the marks that the command line asks for: /LAST the newest record,
// then each display number from 1 to m.
void MarkFromCommandLine(MaintState& st);

// The lines --help and --version print, or empty when parameter 1 is neither.
std::string InfoText(std::string_view param1);

}  // namespace tkw::maint
