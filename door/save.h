// Saving the working bulletin: the text check, the store into the data file
// and the display files, then the end of the door.
#pragma once

#include <optional>
#include <string>

#include "common/bulletins.h"
#include "common/filesystem.h"
#include "common/kept_text.h"
#include "doorkit/doorkit.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// The working bulletin as a kept text: the caller, its header fields, the
// board, the bulletin it edits (if any), then the text window's rows without
// trailing blanks.
KeptText UnsavedText(const DoorState& s, KeptReason reason);

// How a kept text names the bulletin an edit started from, so that it is
// offered back when the caller edits that bulletin again.
std::string EditedBulletinName(const BulletinRecord& original);

// Writes UnsavedText to a private file of its own (WriteKeptText): beside
// the data file or, when that cannot be, in $TMPDIR or /tmp; *kept names it.
Status KeepUnsavedText(const DoorState& s, FileSystem& fs, KeptReason reason, std::string* kept);

// The Ctrl-Z handler. Nothing when editing goes on (a text row holds a
// listed word, which the prompt line says); otherwise the end the run must
// take, for the flow to end with (DoorEndFor): code 0 when nothing changed,
// 200 after a store. A store that fails (a busy lock past its bound, a full
// disk) keeps the text (KeepUnsavedText) and ends with the file error, the
// report naming the kept file; an edited bulletin that was removed
// meanwhile is stored as new where the limits allow, and otherwise kept
// so, ending with code 16.
[[nodiscard]] std::optional<doorkit::EndReason> SaveBulletin(DoorState& state);

}  // namespace tkw::door
