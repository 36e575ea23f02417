// Where the kit's key wait takes its keys from: the local keyboard, with a
// reader of its own, and the caller's side. One turn reads what both have,
// hands out the keys in the order of the sides (the keyboard's first), and
// sleeps on both until either has more, an escape sequence's time-out comes
// or a slice of the wait has passed. Running the sysop's keys, the clocks
// and ending the run are the kit's.
#pragma once

#include "doorkit/caller_side.h"
#include "doorkit/key_wait.h"
#include "doorkit/local_screen.h"
#include "doorkit/platform.h"
#include "term/key_reader.h"

namespace tkw::doorkit {

class KeySources {
 public:
  KeySources(DoorPlatform& platform, const term::MonotonicClock* clock, LocalScreen& local, CallerSide& side);

  // A new run: the keyboard is there to be read.
  void Reset() { keyboard_open_ = true; }
  // The keyboard was read to its end; only the caller's line is left.
  bool keyboard_open() const { return keyboard_open_; }

  // The next key typed on either side. *caller_utf8 is what the caller's
  // keys are read in, and changes when a late answer to the UTF-8 check
  // comes with them.
  bool Take(DoorKey* key, bool* caller_utf8);
  // Reads what both sides have. False when no key can come any more: no
  // caller on a line and no keyboard, the keyboard gone in local mode or
  // without a line, or the caller's carrier lost.
  [[nodiscard]] bool Read(bool local_mode);
  // What the caller sent before anything was shown is thrown away (the
  // terminal's answers to the door's own checks aside). False when the
  // carrier was lost.
  [[nodiscard]] bool DropCallerKeys(bool local_mode, bool* caller_utf8);
  // Sleeps until either side may have more, a pending sequence times out,
  // or the wait's slice has passed.
  void Sleep(bool local_mode);

 private:
  bool KeyboardReadable() const { return local_.console() != nullptr && keyboard_open_; }

  DoorPlatform& platform_;
  LocalScreen& local_;
  CallerSide& side_;
  term::KeyReader keyboard_;
  bool keyboard_open_ = true;
};

}  // namespace tkw::doorkit
