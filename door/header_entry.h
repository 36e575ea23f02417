// The header dialogue: sender, addressee, subject and expiry of the working
// bulletin, asked on the header template at the configured item places.
#pragma once

#include <string>
#include <string_view>

#include "common/dates.h"
#include "doorkit/doorkit.h"

namespace tkw::door {

struct DoorState;  // door/door.h

// One pass of the header dialogue on the working bulletin. True when the
// header passed the bad-word test; false when sender, addressee and subject
// were emptied after a listed word and the pass must be run again. A new
// bulletin or an edit as the state's EditMode says; sets BulletinChanged to
// EditMode on acceptance.
bool EnterHeader(DoorState& state);
// The same with "today" taken from the given clock.
bool EnterHeader(DoorState& state, const DateClock& clock);

// The header as the dialogue left it on the screen, drawn again: each
// item at its place, an asked field padded to its width.
void ShowHeader(DoorState& state);

// The name rule of typed names and FIX mode, beside the kit's drop-file
// readers (doorkit/doorkit.h).
using doorkit::ProperCase;

// The subject as it is stored when CenterSubject is on: padded on both
// sides with (45 - length) div 2 blanks, cut to 45 characters.
std::string CenterSubjectText(std::string_view subject);

}  // namespace tkw::door
