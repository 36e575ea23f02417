// Which names of a board's configuration lead to the same file. The display
// files are written from scratch on every regeneration, so one that is also
// the data file, the configuration, the header template or the other display
// file would destroy that file or mix the two into one.
#pragma once

#include <string>

#include "common/config.h"
#include "common/fileio.h"
#include "common/filesystem.h"

namespace tkw {

// Whether two names lead to the same file: the same device and inode when
// both exist (a link, another spelling or letter case found by ResolvePath),
// otherwise the same absolute path, directories resolved, ignoring ASCII
// letter case as DOS would. Two names of one device or pipe (/dev/null for
// both display files) are not counted: writing there destroys nothing.
bool NameTheSameFile(FileSystem& fs, const std::string& a, const std::string& b);

// Checks the display files' names of cfg (relative ones taken from
// home_directory, NameFromHome) against the data file (in home_directory), the configuration (config_path; empty: not checked), the
// header template and each other. An empty display-file name writes nothing
// to a file and is not checked. A clash is code 5 on the display file's name,
// its cause naming the file it clashes with: "is the data file BULLETIN.TKW".
Status CheckDisplayFileNames(FileSystem& fs, const ConfigRecord& cfg, const std::string& home_directory,
                             const std::string& config_path);

}  // namespace tkw
