// The frame that every screen of the setup program sits in, and the letters
// that wander over the menu screen while it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/version.h"
#include "screen/screen.h"

namespace tkw::setup {

// The background that selects the menu style of the frame; any other value
// draws the form style on that background.
inline constexpr int kMenuBackground = 3;
inline constexpr int kFormBackground = 7;

inline constexpr std::string_view kProductTitleLine = "Tackwright Setup " TKW_VERSION "   <ESC> to Quit";
inline constexpr std::string_view kFormKeyLine =
    "       Del Entry         Erase All         Save         Abort        Next Field ";

// Where the emblem sits (its top-left cell) and its size.
inline constexpr int kEmblemColumn = 69;
inline constexpr int kEmblemRow = 3;
inline constexpr int kEmblemWidth = 6;
inline constexpr int kEmblemHeight = 5;

void DrawSetupFrame(screen::Screen& s, std::string_view title, int background);

// Column where a text of this length starts when centred on the 80 columns.
inline int CentredColumn(std::size_t length) { return 41 - static_cast<int>(length / 2); }

struct AnimationState {
  int X = 1;  // column of the first letter, 1..78
  int Y = 2;  // row, 1..24
  bool Right = true;
  bool Down = true;
  bool Active = false;
  unsigned long Steps = 0;  // steps taken so far, for measuring the animation's cost
};

// The start: X from 1 to 76 and Y from 2 to 23, from a generator seeded with
// the clock; moving right and down, not active yet.
AnimationState StartAnimation(unsigned seed);

// One step of the wandering letters "TKW": they are drawn over every cell at
// (X..X+2, Y) that is not in one of the menu box's colours, shown for up to
// 60 ms (wait_for_key returns early, true, when a key is waiting), then every
// cell is put back as it was and the position moves on, bouncing off the edges
// of rows 1 to 24. present is called after the letters are drawn, so the
// terminal sees them while the routine waits. Does nothing when not active.
void MenuIdleAnimation(AnimationState& anim, screen::Screen& s, const std::function<void()>& present,
                       const std::function<bool(int max_ms)>& wait_for_key);

// True for the four colours of the main menu box, which the letters never
// cover.
bool IsMenuBoxAttr(uint8_t attr);

}  // namespace tkw::setup
