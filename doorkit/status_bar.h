// The sysop's status bar on the local console's rows 24 and 25: who is
// calling, from where, with what security and time left, over which line.
// It draws itself only when what it shows has changed (or it was drawn
// over), and keeps rows 1-23 scrolling under it until the console is put
// back.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/dropfile.h"

namespace tkw::doorkit {

class StatusBar {
 public:
  // The bytes that draw the bar for the caller and the program's title,
  // the first time with the scroll region that keeps it in place; empty
  // when the console shows that bar already and force is false. The
  // cursor and colours are the same after them as before.
  std::string Draw(const DoorCaller& caller, std::string_view title, bool force);
  // Something else drew over the bar (a file display): the next Draw draws.
  void Forget() { drawn_.clear(); }
  // The bytes that let the whole screen scroll again; empty when the bar
  // never kept it from doing so.
  std::string Restore() const;

 private:
  bool scroll_region_set_ = false;
  std::string drawn_;  // the bar as last drawn; empty: not drawn
};

}  // namespace tkw::doorkit
