#include "setup/frame.h"

#include <array>
#include <random>

namespace tkw::setup {

namespace {

using screen::Attr;

constexpr uint8_t kFull = 0xDB;
constexpr uint8_t kUpper = 0xDF;
constexpr uint8_t kLower = 0xDC;

// A drawing pin seen from the side: the round head, the collar and the
// needle. The two corner cells carry the accent letters instead of blocks.
constexpr std::array<std::array<uint8_t, kEmblemWidth>, kEmblemHeight> kEmblem{{
    {' ', kLower, kFull, kFull, kLower, ' '},
    {' ', kFull, kFull, kFull, kFull, ' '},
    {kUpper, kUpper, kFull, kFull, kUpper, kUpper},
    {' ', ' ', kFull, kFull, ' ', ' '},
    {' ', ' ', kUpper, kUpper, ' ', ' '},
}};
constexpr uint8_t kAccentTopLeft = 'T';
constexpr uint8_t kAccentBottomRight = 'W';

void DrawEmblem(screen::Screen& s) {
  for (int r = 0; r < kEmblemHeight; ++r) {
    for (int c = 0; c < kEmblemWidth; ++c) {
      s.PutChar({kEmblemColumn + c, kEmblemRow + r}, kEmblem[r][c], Attr(4, 3));
    }
  }
  s.PutChar({kEmblemColumn, kEmblemRow}, kAccentTopLeft, Attr(14, 3));
  s.PutChar({kEmblemColumn + kEmblemWidth - 1, kEmblemRow + kEmblemHeight - 1}, kAccentBottomRight, Attr(14, 3));
}

}  // namespace

void DrawSetupFrame(screen::Screen& s, std::string_view title, int background) {
  s.FillColors({1, 25, 80, 25}, {14, 2});
  if (background == kMenuBackground) {
    s.FillColors({1, 1, 80, 24}, {1, 3});
    s.WriteAt({CentredColumn(kProductTitleLine.size()), 25}, {14, 2}, kProductTitleLine);
    DrawEmblem(s);
    return;
  }
  if (title.size() > 78) title = title.substr(0, 78);
  s.FillColors({1, 1, 80, 1}, {14, 2});
  s.WriteAt({CentredColumn(title.size()), 1}, {14, 2}, title);
  s.FillColors({1, 2, 80, 24}, {1, background});
  s.WriteAt({1, 25}, {14, 2}, kFormKeyLine);
  s.WriteAt({2, 25}, {15, 2}, "Alt-D");
  s.WriteAt({20, 25}, {15, 2}, "Alt-E");
  s.WriteAt({38, 25}, {15, 2}, "<F10>");
  s.WriteAt({51, 25}, {15, 2}, "<ESC>");
  s.WriteAt({65, 25}, {15, 2}, "<\x18\x19> ");
}

bool IsMenuBoxAttr(uint8_t attr) { return attr == 0x1E || attr == 0x1F || attr == 0x7E || attr == 0x7F; }

AnimationState StartAnimation(unsigned seed) {
  std::mt19937 rng(seed);
  AnimationState a;
  a.X = std::uniform_int_distribution<int>(1, 76)(rng);
  a.Y = std::uniform_int_distribution<int>(2, 23)(rng);
  a.Right = true;
  a.Down = true;
  a.Active = false;
  return a;
}

void MenuIdleAnimation(AnimationState& anim, screen::Screen& s, const std::function<void()>& present,
                       const std::function<bool(int max_ms)>& wait_for_key) {
  if (!anim.Active) return;
  ++anim.Steps;
  static constexpr char kLetters[] = "TKW";
  std::array<screen::Cell, 3> under{};
  for (int i = 0; i < 3; ++i) {
    under[i] = s.At({anim.X + i, anim.Y});
    if (!IsMenuBoxAttr(under[i].attr)) {
      s.PutChar({anim.X + i, anim.Y}, static_cast<uint8_t>(kLetters[i]), Attr(15, 3));
    }
  }
  if (present) present();
  // Thirty steps of 2 ms, ending early at a key: one wait of at most 60 ms
  // that the key wakes.
  if (wait_for_key) (void)wait_for_key(60);
  for (int i = 0; i < 3; ++i) s.Put({anim.X + i, anim.Y}, under[i]);

  if (anim.X >= 78) {
    anim.X = 77;
    anim.Right = false;
  } else if (anim.X <= 1) {
    anim.X = 2;
    anim.Right = true;
  } else {
    anim.X += anim.Right ? 1 : -1;
  }
  if (anim.Y <= 1) {
    anim.Y = 2;
    anim.Down = true;
  } else if (anim.Y >= 24) {
    anim.Y = 23;
    anim.Down = false;
  } else {
    anim.Y += anim.Down ? 1 : -1;
  }
}

}  // namespace tkw::setup
