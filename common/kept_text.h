// Texts that callers typed and no bulletin holds: a save that failed, a call
// that ended in the editor. Each is a plain text file of its own, private to
// the user the door runs as, that the door offers back to its caller and the
// nightly run names in its log until the sysop or the caller has seen to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/filesystem.h"

namespace tkw {

inline constexpr std::string_view kKeptTextPrefix = "UNSAVED-";
inline constexpr std::string_view kKeptTextSuffix = ".TXT";
// A kept text is a header and 22 rows at most: a few kilobytes. A file of
// that name far beyond it is none of ours.
inline constexpr std::uint64_t kLargestKeptText = 64 * 1024;

// Why a text was kept; its first line says it.
enum class KeptReason : std::uint8_t {
  kNotStored,  // the save failed
  kCallEnded,  // the call ended in the editor without a save or an abort
};

// One kept text: what its header says and the rows of its text.
struct KeptText {
  KeptReason Reason = KeptReason::kNotStored;
  std::string Caller;   // the caller's name as the door knew it
  std::string From, To, Subject, Expires;
  std::string Kept;     // the day it was kept, MM-DD-YY
  std::string Board;    // the board's configuration file, an absolute path
  // For an edit, the bulletin edited: its creation date and subject as the
  // edit list read them ("03-01-27 Party"); empty for a new bulletin.
  std::string Editing;
  std::vector<std::string> Rows;  // the text window's rows, trailing blank rows left off
  std::string Path;     // where the file lies (when read)
};

// The file's bytes: the header lines, a blank line, the rows; CR LF ends.
std::string KeptTextBytes(const KeptText& text);
// The header and rows of such a file; false when the bytes are no kept text.
bool ParseKeptText(std::string_view bytes, KeptText* text);

// The configuration's path as every program of the board names it: absolute,
// links resolved, so the door and the nightly run agree which board a kept
// text in a shared directory belongs to.
std::string BoardIdentity(FileSystem& fs, const std::string& config_path);

// Where a board's kept texts go, in the order tried: the board's own
// directory first (the one that holds its data file, data_file), then
// $TMPDIR, then /tmp. Each is "" (the current directory) or ends in '/'.
std::vector<std::string> KeptTextDirectories(FileSystem& fs, const std::string& data_file);

// Writes text to a new private file (0600, created exclusively, never
// through a link) under a name nobody can guess or take first, in the first
// of the board's directories that takes it; *path names it.
Status WriteKeptText(FileSystem& fs, const std::string& data_file, const KeptText& text, std::string* path);

// Every kept text of the board found in its directories, oldest first by
// the day kept. Files of the name that are not the board's, not kept texts,
// or not private files this user may read are passed over.
std::vector<KeptText> FindKeptTexts(FileSystem& fs, const std::string& data_file, const std::string& board);

}  // namespace tkw
