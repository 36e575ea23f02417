// Writing the configuration file at the end of a setup run.
#pragma once

#include <string>

#include "common/config.h"
#include "common/dates.h"
#include "common/filesystem.h"
#include "setup/choices.h"

namespace tkw::setup {

enum class SaveOutcome {
  kSaved,
  kCannotCreate,  // the file could not be created: nothing was written
  kFailed,        // a write, sync or rename failed after the file was created
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kSaved;
  Status status;  // the failure, for kCannotCreate and kFailed
};

// Sets the booleans from the choice texts and LastSaveDay to today, then
// writes the whole record to a new file beside the configuration and renames
// it over the old one. The door and the maintenance program refuse a
// configuration shorter than one record, so a half-written file must never
// take the old one's place: any failure leaves the old file (or none) as it
// was, and removes the new one. The reserved bytes go back as they were read.
// A configuration that may not be written, and a directory, device or pipe
// of its name, are refused as kCannotCreate; one in a directory that refuses
// new files is written in place, and then has no backup. The file that is
// replaced is first kept as BackupNameOf(it); a backup that cannot be kept
// stops the save before the file is touched (kCannotCreate).
// The file as it was before the save is kept beside it under this name
// (CONFIG.TKW.bak for CONFIG.TKW): the way back from a save regretted.
std::string BackupNameOf(const std::string& config_file);

SaveResult SaveConfiguration(FileSystem& fs, const std::string& config_file_name, const ChoiceTexts& texts,
                             ConfigRecord* cfg, const DateClock& clock);

// What will stand in the way of a save, asked before the sysop edits
// anything so no edit is made in vain. Writes nothing (a probe file is
// removed again).
struct SaveProblem {
  std::string what;         // empty: a save writes the file and keeps a backup
  std::string consequence;  // what it means for the edits
};
SaveProblem CheckSaveAhead(FileSystem& fs, const std::string& config_file_name);

}  // namespace tkw::setup
