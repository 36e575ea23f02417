// The sysop's local console as the kit shows on it: what goes to it,
// gathered until the kit flushes; the status bar on rows 24 and 25; and
// the console put back at the end. Without a console nothing gathers.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/caller_output.h"
#include "doorkit/platform.h"
#include "doorkit/status_bar.h"

namespace tkw::doorkit {

class LocalScreen {
 public:
  void Open(LocalConsole* console) { console_ = console; }
  // The terminal is not the sysop's after all (the caller is on it, or it
  // is no terminal): what gathered for it is dropped.
  void Close() {
    console_ = nullptr;
    pending_.clear();
  }
  LocalConsole* console() const { return console_; }

  // True when enough has gathered that it should go now.
  bool Add(std::string_view bytes) {
    if (!console_) return false;
    pending_ += bytes;
    return pending_.size() >= kOutputFlushBytes;
  }
  void Flush();
  StatusBar& bar() { return bar_; }
  // The whole screen scrolls again, and the console is the terminal it
  // was before the run.
  void Restore();

 private:
  LocalConsole* console_ = nullptr;  // null: no local console
  std::string pending_;
  StatusBar bar_;
};

}  // namespace tkw::doorkit
