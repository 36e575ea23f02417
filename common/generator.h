// The generator of the two display files that the BBS shows at log-on: the
// ANSI file drawn onto the sysop's header template, and the plain-text file.
#pragma once

#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "common/config.h"
#include "common/fileio.h"
#include "common/filesystem.h"

namespace tkw {

// Results of CopyFileWithPrefix.
namespace copy_result {
inline constexpr int kOk = 0;
inline constexpr int kSameFile = 1;       // source and target name the same file
inline constexpr int kSourceMissing = 2;  // the source cannot be opened (or read)
inline constexpr int kTargetFailed = 3;   // the target cannot be created
inline constexpr int kShortWrite = 4;     // a write fell short (or a close failed)
}  // namespace copy_result

// Writes the prefix bytes, then the source in blocks of 2048 bytes, into the
// target. Two names that are spelt the same, or that lead to the same file
// (another letter case, '\' for '/'), give 1 and write nothing: the target
// would otherwise be emptied before its own bytes were read.
int CopyFileWithPrefix(FileSystem& fs, const std::string& source, const std::string& target, std::string_view prefix);

// Six save/restore-cursor pairs, a save, and a lone ESC: 40 bytes.
inline constexpr std::string_view kAnsiPauseString =
    "\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b[u\x1b[s\x1b";
static_assert(kAnsiPauseString.size() == 40);

struct GenerateOptions {
  // Where the plain text goes when AsciiOutputFile is empty; null: the
  // process's standard output. A sink that takes not all the bytes fails
  // the run with a write error (101) on "standard output".
  ByteSink* standard_output = nullptr;
  // The configuration's file name, so that no display file is written over
  // it; empty: not checked.
  std::string config_path;
};

// The names check that GenerateDisplayFiles makes before it opens anything
// (CheckDisplayFileNames), for a caller that must know it before it changes
// the data file. An ANSI file that is the template itself is the template's
// failure: *template_not_copied is set then (see GenerateDisplayFiles).
Status CheckGeneratedNames(FileSystem& fs, const ConfigRecord& cfg, const std::string& home_directory,
                           const std::string& config_path, bool* template_not_copied = nullptr);

// Rebuilds both display files from the data file HomeDirectory +
// BulletinFileName; relative names of the template and the display files
// are taken from HomeDirectory too (NameFromHome). A display file's name that leads to the data file, the
// configuration, the template or the other display file (CheckDisplayFileNames)
// is refused before anything is opened: code 5, naming the template when
// the ANSI file would be the template itself. A template that cannot be
// read fails with the DOS error of the operation that failed (the
// plain-text file is then not touched yet). Those two are the header
// template's failures, which the programs end on with a code of their own
// (15) rather than the DOS number: *template_not_copied tells them apart
// (set only with such a failure; never cleared). Any other failure, an
// output that cannot be created or written included, is the DOS run-time
// error of the failed operation, naming its file. A header count above the
// data file's records is code 100, found before any display file is
// touched.
Status GenerateDisplayFiles(FileSystem& fs, const ConfigRecord& cfg, const std::string& home_directory,
                            const GenerateOptions& options = {}, bool* template_not_copied = nullptr);

}  // namespace tkw
