// Who may use the door: the in-use marker, the twit list, the per-user and
// total limits; and the bad-word list that headers and texts are tested
// against.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fileio.h"
#include "doorkit/doorkit.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// ---- Pure parts, over lines already read ----

// The 50-entry table from the file's lines: line i (first 15 characters,
// upper-cased) is entry i; lines past the 50th are not kept.
std::array<std::string, 51> BadWordTable(const std::vector<std::string>& lines);
// True when none of the entries (1 up to the first empty one) occurs in the
// upper-cased text.
bool TextIsClean(const std::array<std::string, 51>& table, std::string_view text);
// True when a line of the twit list names the caller (first 35 characters
// of the line, upper-cased, equal to the upper-cased name; control bytes
// left out on both sides, as owners are compared).
bool TwitListNames(const std::vector<std::string>& lines, std::string_view caller);

// ---- The door's operations ----

// Loads BADWORDS.TKW from the home directory when it exists.
Status LoadBadWords(DoorState& s);
// Nothing when the caller may go on; otherwise the end the run must take:
// code 16 (after the configured lines 1-3) when the caller is listed, the
// file error when the list cannot be read.
[[nodiscard]] std::optional<doorkit::EndReason> CheckTwitList(DoorState& s);
// Reads (or creates) the data file's header, counts the caller's bulletins
// (OwnBulletinCount), reserves the new bulletin's number. Leaves an
// all-zero working record.
[[nodiscard]] Status CheckBulletinLimits(DoorState& s);

// For a new bulletin only (an edit adds none, so a caller at the per-user
// limit may still edit one of theirs): ends with code 16 at the per-user
// limit (not for the sysop) or the total limit, after its configured lines.
// Nothing when the caller may go on, otherwise that end.
[[nodiscard]] std::optional<doorkit::EndReason> CheckNewBulletinLimits(DoorState& s);
// Shows the three lines and "Press ENTER" and waits for it: the refusal
// before the run ends with code 16.
void ShowRefusal(DoorState& s, const std::string& line1, const std::string& line2, const std::string& line3);
// The sysop's Alt-L: the caller's name is appended to TWITUSER.TKW. The end
// the run then takes: code 0, or the file error when the list cannot be
// written.
[[nodiscard]] doorkit::EndReason TwitCurrentCaller(DoorState& s);
// True when the text holds none of the listed words (always true when no
// BADWORDS.TKW was found at start).
bool IsCleanText(const DoorState& s, std::string_view text);

}  // namespace tkw::door
