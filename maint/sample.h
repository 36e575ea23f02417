// A ready sample board: a default configuration, a header template of the
// project's own design that fits the default item positions, and a data file
// of made-up bulletins. Used by tkwmksample (scripts/run.sh), by the tests and
// by the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/config.h"
#include "common/fileio.h"
#include "common/filesystem.h"

namespace tkw::maint {

// The header template: 22 rows of CP437 art with CR LF line ends, starting
// with the cursor sent home and no clear-screen code. The labels sit beside
// the default positions of the items (From/To/Subject on the left, the dates
// and the number on the right, the prompt on row 21).
std::string SampleHeaderTemplate();

// The default configuration, saved on day `today`.
ConfigRecord SampleConfig(std::uint16_t today);

// Bulletin number `index` (0-based) of a sample board: sender, addressee,
// subject and a few lines of text inside the default text window.
BulletinRecord SampleBulletin(int index, std::uint16_t created, std::uint16_t expires);

// The bytes of a data file: the header with the records' count, then the
// records, each encoded field by field.
std::string EncodeDataFile(const std::vector<BulletinRecord>& records);

// The bytes of a configuration file: the 1209 bytes of the record.
std::string EncodeConfigFile(const ConfigRecord& cfg);

// Writes bytes to a new or emptied file.
Status WriteFileBytes(FileSystem& fs, const std::string& path, const std::string& bytes);

// Fills the directory dir (created when missing) with CONFIG.TKW,
// EXHEADER.ANS and, for bulletins > 0, BULLETIN.TKW holding that many
// bulletins posted on the days before today and expiring one to fourteen
// days from today, none of them expired.
Status WriteSampleBoard(FileSystem& fs, const std::string& dir, int bulletins, std::uint16_t today);

// The files of a board that dir already holds (any letter case, as the
// programs would find them): the configuration, the data file, the header
// template, the display files, the list files and the in-use marker of a
// default board, and the kept texts of its callers.
std::vector<std::string> BoardFilesIn(FileSystem& fs, const std::string& dir);

}  // namespace tkw::maint
