// What the kit shows goes to two screens at once: the caller's, over the
// caller's line, and the sysop's local console. Each side gathers its bytes
// until a flush (before every key wait, and whenever enough has gathered).
// This keeps what both terminals are known to show: the colours, and where
// the cursor is while the kit's own output tells, so that a move to the
// start of the next row can go as CR LF.
//
// A line that will not take the bytes is marked gone here and nothing more
// is sent to it; ending the run for that is the key wait's, which the flow
// always comes back to.
#pragma once

#include <optional>
#include <string_view>

#include "common/places.h"
#include "doorkit/caller_output.h"
#include "doorkit/caller_side.h"
#include "doorkit/colours.h"
#include "doorkit/dropfile.h"
#include "doorkit/local_screen.h"
#include "doorkit/platform.h"

namespace tkw::doorkit {

class DoorOutput {
 public:
  // The caller record says whether the caller has ANSI and whether there is
  // a caller at all (local mode); caller_utf8 whether the caller's terminal
  // takes UTF-8. Both are read as they are at each call.
  DoorOutput(DoorPlatform& platform, LocalScreen& local, CallerSide& side, const DoorCaller& caller,
             const bool& caller_utf8)
      : platform_(platform), local_(local), side_(side), caller_(caller), caller_utf8_(caller_utf8) {}

  // A new run: nothing known of what either terminal shows.
  void Reset() {
    colours_.Reset();
    cursor_.reset();
  }

  // Bytes to one side or both, as they are. Any byte may move the cursor:
  // only the operations below that know where it goes say so.
  void ToCaller(std::string_view bytes);
  void ToLocal(std::string_view bytes);
  void ToBoth(std::string_view bytes) {
    ToLocal(bytes);
    ToCaller(bytes);
  }
  // Sends what both sides have gathered. What gathered for a caller who
  // hung up is dropped: a write to a line nobody reads could block the exit
  // for good.
  void Flush();

  // The documented output operations, as DoorKit describes them.
  void SetColor(Colours colours);
  void Text(Colours colours, std::string_view text);
  void NewLine() { ToBoth("\r\n"); }
  void ClearScreen(bool status_bar_on);
  void GotoXY(Place at);
  void Backspace(char c);

  // A file was shown as it is: it may have set any colours and drawn over
  // the status bar.
  void FileShown();

 private:
  DoorPlatform& platform_;
  LocalScreen& local_;
  CallerSide& side_;
  const DoorCaller& caller_;
  const bool& caller_utf8_;
  CallerOutput caller_out_;
  ColourCache colours_;  // what Text used last, and what the terminals show
  // Where the cursor is on both sides, when the kit's own output since its
  // last GotoXY tells (moves, colours, plain text); unknown after anything
  // else.
  std::optional<Place> cursor_;
};

}  // namespace tkw::doorkit
