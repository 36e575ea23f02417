// The door state on the kit's fake machine, for in-process tests of the
// header entry, the editor and the save: keys are typed at moments of the
// fake clock (so the purge at a question cannot swallow the answer that
// follows it), and the bytes sent are read back through a terminal emulator.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/dates.h"
#include "door/door.h"
#include "door/startup.h"
#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "tests/support/scratch_dir.h"

namespace tkw::door::testing {

using ::tkw::testing::ScratchDir;

class KitRig {
 public:
  // remote: the caller on the fake line (what the caller receives is
  // platform.line.sent); otherwise local mode on the fake console.
  // The door's files go through files (a test may hand in one that fails
  // on purpose).
  explicit KitRig(bool remote = false, FileSystem& files = RealFileSystem()) : kit{platform, files}, state{kit, files} {
    kit.DoorInit();
    if (remote) {
      kit.DoorLocalMode = false;
      kit.DoorFossilPresent();
    }
    kit.DoorAnsi = 1;
    kit.DoorUserName = "John Smith";
    kit.DoorMinutesLeft = 60;
    SetConfigDefaults(&state.Config);
    // The window the editor takes from the configuration when it starts,
    // which the save and the kept text then read from the state.
    state.Editor.Window = EditWindowOf(state.Config);
    state.HomeDirectory = dir.path() + "/";
    state.Bulletin = BulletinRecord{};
    state.FileHeader.BulletinCount = 5;
    FillSysopKeys(state);
    kit.DoorSysopKeysOn = true;
    at_ms_ = platform.clock.now_ms();
  }

  // Bytes arriving one after another, 200 ms of the fake clock apart: from
  // the caller in a remote rig, else at the local keyboard.
  void Keys(std::string_view bytes) {
    at_ms_ += 200;
    if (kit.DoorLocalMode) {
      platform.console.TypeAt(at_ms_, bytes);
    } else {
      platform.line.SendAt(at_ms_, bytes);
    }
  }
  void LocalKeys(std::string_view bytes) {
    at_ms_ += 200;
    platform.console.TypeAt(at_ms_, bytes);
  }
  void HangUp() {
    at_ms_ += 200;
    platform.line.HangUpAt(at_ms_);
  }

  // Runs the flow with the kit's exit around it: the exit code (0 when the
  // flow returned).
  int Run(const std::function<void()>& flow) { return doorkit::DoorRun(kit, flow); }

  // What the side that watches the door saw: the caller's bytes in a
  // remote rig, the console's copy otherwise.
  const std::string& Seen() const { return kit.DoorLocalMode ? platform.console.shown : platform.line.sent; }

  void UseBadWords(std::initializer_list<const char*> words) {
    state.BadWordsLoaded = true;
    std::size_t i = 1;
    for (const char* w : words) state.BadWordList[i++] = w;
  }

  ScratchDir dir;  // the board directory
  doorkit::FakeDoorPlatform platform;
  doorkit::DoorKit kit;
  DoorState state;

 private:
  std::int64_t at_ms_ = 0;
};

// Just enough of an ANSI terminal to see where texts landed: cursor
// positioning, colours (ignored), erase to end of line and of screen, form
// feed, CR, LF and backspace. 80 x 25, one byte per cell.
class MiniScreen {
 public:
  MiniScreen() { Clear(); }
  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) {
          params += bytes[j++];
        }
        if (j >= bytes.size()) break;
        Csi(params, bytes[j]);
        i = j;
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        if (row_ < 25) ++row_;
      } else if (c == '\b') {
        if (col_ > 1) --col_;
      } else if (c == '\x0c') {
        Clear();
      } else {
        if (col_ <= 80) cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col_ - 1)] = c;
        if (col_ <= 80) ++col_;
      }
    }
  }
  std::string Text(int row, int col, int count) const {
    return cells_[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(col - 1),
                                                            static_cast<std::size_t>(count));
  }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  void Clear() {
    for (auto& r : cells_) r.assign(80, ' ');
    row_ = col_ = 1;
  }
  void Csi(const std::string& params, char final) {
    if (final == 'H') {
      int r = 1, c = 1;
      std::sscanf(params.c_str(), "%d;%d", &r, &c);
      row_ = std::clamp(r, 1, 25);
      col_ = std::clamp(c, 1, 80);
    } else if (final == 'K') {
      for (int c = col_; c <= 80; ++c) cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(c - 1)] = ' ';
    } else if (final == 'J') {
      Clear();
    }
  }
  std::array<std::string, 25> cells_;
  int row_ = 1, col_ = 1;
};

inline MiniScreen ScreenOf(std::string_view bytes) {
  MiniScreen m;
  m.Feed(bytes);
  return m;
}

// 22 December 2026, a Tuesday.
inline const FixedDateClock& TestToday() {
  static const FixedDateClock clock(CivilDate{22, 12, 2026});
  return clock;
}

}  // namespace tkw::door::testing
