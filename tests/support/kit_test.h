// Helpers of the kit's own tests: a kit on the fake machine, and a way to
// give it a caller's line and console as any drop file would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "tests/support/scratch_dir.h"

namespace tkw::doorkit {

// Reaches into the kit to set up the line and console directly, so a test
// of key handling need not go through a drop file.
struct DoorKitTestPeer {
  static void Connect(DoorKit& kit, CallerLine* line, LocalConsole* console) {
    kit.side_.Attach(line, false);
    kit.local_.Open(console);
  }
  static CallerLine* Line(const DoorKit& kit) { return kit.side_.line(); }
  static LocalConsole* Console(const DoorKit& kit) { return kit.local_.console(); }
};

class KitTest : public ::testing::Test {
 protected:
  KitTest() { kit.DoorInit(); }

  // A remote ANSI caller on the fake line with the sysop's console.
  void Remote(bool with_console = true) {
    kit.DoorLocalMode = false;
    kit.DoorAnsi = 1;
    DoorKitTestPeer::Connect(kit, &platform.line, with_console ? &platform.console : nullptr);
  }

  // Runs a piece of the door under the kit's exit procedure.
  int Run(const std::function<void()>& flow) { return DoorRun(kit, flow); }

  // A moment of the fake clock, ms after the test began.
  int64_t At(int64_t ms) const { return start_ms_ + ms; }

  const std::string& Caller() const { return platform.line.sent; }
  const std::string& Console() const { return platform.console.shown; }
  void ClearOutput() {
    kit.DoorFlush();
    platform.line.sent.clear();
    platform.console.shown.clear();
  }

  FakeDoorPlatform platform;
  DoorKit kit{platform, RealFileSystem()};
  int64_t start_ms_ = platform.clock.now_ms();
};

}  // namespace tkw::doorkit
