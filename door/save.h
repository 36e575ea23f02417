// Saving the working bulletin: the text check, the store into the data file
// and the display files, then the end of the door.
#pragma once

namespace tkw::door {

struct DoorState;  // door/door.h

// The Ctrl-Z handler. Ends the door with code 0 when nothing changed and
// with code 200 after a store; returns to editing only when a text row holds
// a listed word.
void SaveBulletin(DoorState& state);

}  // namespace tkw::door
