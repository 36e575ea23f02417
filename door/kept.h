// A caller's text that no bulletin took, kept in a file of its own
// (common/kept_text.h) and offered back to that caller: the editor's side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/doorkit.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// Asked as the editor starts: the newest kept text of this caller, of this
// board, for this bulletin (a new one, or the one being edited), is offered
// with a Y/N question. Y puts its rows into the grid (true; the file stays
// until the bulletin is stored, so nothing is lost if this call ends too);
// N removes the file, as the caller chose. False when nothing was offered
// or it was declined.
bool OfferKeptText(DoorState& s);

// At the end of the run, from the exit routine: the editor's text, when it
// was neither stored nor given up by a confirmed abort and differs from
// what the editor began with, is kept for the caller's next call; the
// caller and the console are told. A kept text brought back in this run is
// removed once the text is safe elsewhere: stored, kept anew, or given up
// by a confirmed abort.
void SettleTextAtEnd(DoorState& s);

// The run's text is settled: stored, or kept anew by a failed save. A kept
// text brought back in this run has done its work (or is superseded).
void TextSettledBySave(DoorState& s);

// The note for the caller cut into lines of at most width columns at its
// blanks (a word longer than a line is cut where it must be).
std::vector<std::string> WrapNote(std::string_view text, std::size_t width);

}  // namespace tkw::door
