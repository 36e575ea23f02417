// Every exit code of the door and the maintenance run, with the door's exit
// line for it, in one table. A BBS's batch file tests them as errorlevels
// after either program, so each code keeps one meaning in both. A failed file
// operation ends a program with its DOS run-time error number instead (the
// Status's number) and its report line; that is no exit code of this table,
// even where the numbers meet ("path not found" is 3, as is inactivity).
#pragma once

#include <string>
#include <string_view>

namespace tkw {

namespace exit_code {
// Every program's normal end; for the nightly run, one that regenerated
// nothing.
inline constexpr int kNormal = 0;
// Raised by the door kit.
// The terminal the run serves is gone or cannot serve: the caller's carrier
// dropped or the BBS closed the connection; in the door's local mode and in
// tkwsetup, the sysop's terminal is redirected, too small or cannot be put
// into raw mode.
inline constexpr int kCarrierLost = 1;
inline constexpr int kTimeLimit = 2;
inline constexpr int kInactivity = 3;
inline constexpr int kDropFileMissing = 5;
inline constexpr int kDirectoryError = 6;
// Raised by the door.
inline constexpr int kDoorSysMissing = 11;
inline constexpr int kInUse = 12;
// A file the run starts from is not there: the configuration file, and for
// the maintenance run also the bulletin data file.
inline constexpr int kFileMissing = 13;
// The header template cannot be copied into the ANSI display file.
inline constexpr int kTemplateCopyFailed = 15;
inline constexpr int kRefused = 16;
inline constexpr int kNoAnsi = 17;
inline constexpr int kNoSuchBulletin = 18;
// The bulletins the BBS shows have changed: the door stored one, or the
// maintenance run wrote the display files anew.
inline constexpr int kBulletinsChanged = 200;
// A command line the program cannot run with (an option without its value,
// no board directory for tkwmksample), before anything is read or made; one
// line on standard error says why. Options a program does not know are no
// reason: they are passed over. No other code and no DOS run-time error
// number means this.
inline constexpr int kCommandLineUnusable = 64;
// The machine itself failed (no memory, a platform that cannot be set up):
// before the door kit runs, one line on standard error says what; inside
// the run, the kit ends as for a failed operation, with a report line.
inline constexpr int kMachineFailure = 255;
}  // namespace exit_code

// What the door's exit line names between its two fixed parts.
enum class ExitSubject { kNone, kConfigFile, kHeaderTemplate, kDropFile };

// The names an exit line may name.
struct ExitSubjects {
  std::string_view config_file;
  std::string_view header_template;
  std::string_view drop_file;
};

struct ExitReason {
  int code;
  std::string_view text;  // the line up to the subject; empty: the door shows no line
  ExitSubject subject = ExitSubject::kNone;
  std::string_view after = {};
};

// The exit lines, in CP437 (0xFE is the small square).
inline constexpr ExitReason kExitReasons[] = {
    {exit_code::kNormal, "\xFE Normal termination"},
    {exit_code::kCarrierLost, "\xFE Carrier Lost"},
    {exit_code::kTimeLimit, "\xFE Time Limit Exceeded"},
    {exit_code::kInactivity, "\xFE User Inactivity Timeout"},
    {exit_code::kDropFileMissing, "\xFE ", ExitSubject::kDropFile, " file not found."},
    {exit_code::kDirectoryError, "\xFE Directory read/change error."},
    {exit_code::kDoorSysMissing, "\xFE ", ExitSubject::kDropFile, " file not found."},
    {exit_code::kInUse, "\xFE Tackwright in use on another node."},
    {exit_code::kFileMissing, "\xFE Config File: ", ExitSubject::kConfigFile, " not found."},
    {exit_code::kTemplateCopyFailed, "\xFE Error accessing ", ExitSubject::kHeaderTemplate},
    {exit_code::kRefused, "\xFE TwitUser, Limit violation, or inuse"},
    {exit_code::kNoAnsi, "\xFE User does not have ANSI or VT100 emulation."},
    {exit_code::kNoSuchBulletin, "\xFE Error accessing bulletin.  Does not exist!"},
    {exit_code::kBulletinsChanged, ""},
};

// The exit line for a code, its subject filled in; empty for a code with
// no line, or none of this table.
inline std::string ExitLine(int code, const ExitSubjects& names) {
  for (const ExitReason& r : kExitReasons) {
    if (r.code != code) continue;
    std::string line(r.text);
    if (r.subject == ExitSubject::kConfigFile) line += names.config_file;
    if (r.subject == ExitSubject::kHeaderTemplate) line += names.header_template;
    if (r.subject == ExitSubject::kDropFile) line += names.drop_file;
    line += r.after;
    return line;
  }
  return {};
}

}  // namespace tkw
