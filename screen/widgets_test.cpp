#include "screen/widgets.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/ui_fixture.h"

namespace tkw::screen {
namespace {

using term::MouseAction;
using testing::AttrIs;
using testing::TextAt;
using testing::UiFixture;
namespace scan = term::scan;

// The events of a typed byte and of an extended key, for the tables of keys.
KeyEvent Typed(uint8_t ch) { return KeyEvent::Of(Key::Char(ch)); }
KeyEvent Pressed(uint8_t scan_code) { return KeyEvent::Of(Key::Extended(scan_code)); }

Menu MainMenu() {
  Menu m;
  m.heading = "Main Menu";
  m.items = {"Sysop's Name", "Filenames & Paths", "Locations & Colors", "Bulletin Parameters",
             "Exit Messages", "Preview Bulletin", "Save Configuration"};
  return m;
}

TEST(MenuTest, DrawsCentredBoxInTheMenuColours) {
  UiFixture t;
  t.screen().Fill({1, 1, 80, 24}, ' ', Attr(1, 3));
  const Menu menu = MainMenu();
  DrawMenu(t.ui, menu, 3);
  const MenuLayout l = LayoutMenu(menu);
  // Centred: as much room left as right (within one), above as below.
  EXPECT_LE(std::abs((l.box.Left - 1) - (80 - l.box.Right)), 1);
  EXPECT_LE(std::abs((l.box.Top - 1) - (25 - l.box.Bottom)), 1);
  EXPECT_EQ(l.box.Bottom - l.box.Top + 1, 11);
  const Screen& s = t.screen();
  const std::set<uint8_t> box_colours = {0x1E, 0x1F, 0x7E, 0x7F};
  for (int row = l.box.Top; row <= l.box.Bottom; ++row) {
    for (int col = l.box.Left; col <= l.box.Right; ++col) EXPECT_TRUE(box_colours.count(s.At({col, row}).attr)) << col << "," << row;
  }
  EXPECT_EQ(s.At({l.box.Left - 1, l.box.Top}).attr, Attr(1, 3));
  // Solid border in 14 on 1.
  EXPECT_EQ(s.At({l.box.Left, l.box.Top}).ch, 0xDB);
  EXPECT_EQ(s.At({l.box.Left + 1, l.box.Top}).ch, 0xDF);
  EXPECT_EQ(s.At({l.box.Left + 1, l.box.Bottom}).ch, 0xDC);
  EXPECT_EQ(s.At({l.box.Left, l.box.Top}).attr, 0x1E);
  // Heading centred inside, a line under it.
  const std::string row1 = TextAt(s, l.box.Left + 1, l.box.Top + 1, l.box.Right - l.box.Left - 1);
  const size_t at = row1.find("Main Menu");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LE(std::abs(static_cast<int>(at) - static_cast<int>(row1.size() - 9 - at)), 1);
  EXPECT_EQ(s.At({l.box.Left + 4, l.box.Top + 1}).attr, 0x1F);
  EXPECT_EQ(TextAt(s, l.box.Left + 1, l.box.Top + 2, l.box.Right - l.box.Left - 1), std::string(l.box.Right - l.box.Left - 1, '\xC4'));
  EXPECT_EQ(s.At({l.box.Left + 1, l.box.Top + 2}).attr, 0x1E);
  // Labels without prefixes; the bar on entry 3 with its marker.
  EXPECT_EQ(TextAt(s, l.first_marker.column + 1, l.first_marker.row, 12), "Sysop's Name");
  EXPECT_EQ(s.At({l.first_marker.column, l.first_marker.row}).ch, ' ');
  EXPECT_EQ(s.At({l.first_marker.column + 1, l.first_marker.row}).attr, 0x1F);
  const int bar_row = l.first_marker.row + 2;
  EXPECT_EQ(s.At({l.first_marker.column, bar_row}).ch, 0x10);
  EXPECT_EQ(s.At({l.first_marker.column, bar_row}).attr, 0x7E);
  EXPECT_EQ(TextAt(s, l.first_marker.column + 1, bar_row, 18), "Locations & Colors");
  EXPECT_TRUE(AttrIs(s, l.first_marker.column + 1, bar_row, l.label_width + 1, 0x7F));
}

TEST(MenuTest, KeysMoveWrapAndChoose) {
  struct Case {
    int start;
    std::vector<KeyEvent> keys;
    MenuResult result;
    int entry;
  };
  const KeyEvent up = Pressed(scan::kUp), down = Pressed(scan::kDown), left = Pressed(scan::kLeft),
                 right = Pressed(scan::kRight), home = Pressed(scan::kHome), end = Pressed(scan::kEnd),
                 space = Typed(' '), enter = Typed(13), esc = Typed(27);
  const Case cases[] = {
      {1, {enter}, MenuResult::kChosen, 1},
      {1, {down, down, enter}, MenuResult::kChosen, 3},
      {1, {up, enter}, MenuResult::kChosen, 7},           // wraps to the last
      {7, {down, enter}, MenuResult::kChosen, 1},         // and to the first
      {7, {space, enter}, MenuResult::kChosen, 1},
      {4, {left, left, right, enter}, MenuResult::kChosen, 3},
      {4, {home, enter}, MenuResult::kChosen, 1},
      {2, {end, enter}, MenuResult::kChosen, 7},
      {2, {down, esc}, MenuResult::kEscape, 3},
      {5, {Typed('1'), Typed('a'), Pressed(scan::kF1), Pressed(scan::kPgDn), enter}, MenuResult::kChosen, 5},
      {0, {enter}, MenuResult::kChosen, 1},  // out of range starts clamp
      {9, {enter}, MenuResult::kChosen, 7},
  };
  for (const Case& c : cases) {
    UiFixture t;
    for (const KeyEvent& k : c.keys) t.keys.Key(k);
    int current = c.start;
    EXPECT_EQ(RunMenu(t.ui, MainMenu(), &current), c.result) << c.start;
    EXPECT_EQ(current, c.entry) << c.start;
    EXPECT_TRUE(t.keys.empty());
  }
}

TEST(MenuTest, BarRedrawsAsItMoves) {
  UiFixture t;
  t.keys.Ext(scan::kDown).Enter();
  int current = 1;
  RunMenu(t.ui, MainMenu(), &current);
  const MenuLayout l = LayoutMenu(MainMenu());
  const SavedScreen& s = t.keys.Shot(1);
  EXPECT_EQ(s.At({l.first_marker.column, l.first_marker.row}).ch, ' ');
  EXPECT_EQ(s.At({l.first_marker.column + 1, l.first_marker.row}).attr, 0x1F);
  EXPECT_EQ(s.At({l.first_marker.column, l.first_marker.row + 1}).ch, 0x10);
  EXPECT_EQ(s.At({l.first_marker.column + 1, l.first_marker.row + 1}).attr, 0x7F);
}

TEST(MenuTest, MouseMovesOneStepWithoutWrapAndButtons) {
  {
    UiFixture t;
    t.keys.Mouse(MouseAction::kMove, 3, 40, 12);
    t.keys.Mouse(MouseAction::kMove, 3, 40, 11);  // up from entry 1: stays (no wrap)
    t.keys.Mouse(MouseAction::kMove, 3, 40, 12);  // down one row: entry 2
    t.keys.Mouse(MouseAction::kMove, 3, 40, 15);  // three rows in one report: three entries
    t.keys.Mouse(MouseAction::kMove, 3, 45, 15);  // sideways: nothing
    t.keys.Mouse(MouseAction::kWheelUp, 0, 45, 15);
    t.keys.Mouse(MouseAction::kPress, 0, 1, 1);
    int current = 1;
    EXPECT_EQ(RunMenu(t.ui, MainMenu(), &current), MenuResult::kChosen);
    EXPECT_EQ(current, 4);
  }
  {
    UiFixture t;
    for (int row = 2; row <= 12; ++row) t.keys.Mouse(MouseAction::kMove, 3, 40, row);
    t.keys.Mouse(MouseAction::kPress, 2, 40, 12);
    int current = 5;
    EXPECT_EQ(RunMenu(t.ui, MainMenu(), &current), MenuResult::kEscape);
    EXPECT_EQ(current, 7);  // stopped at the last entry
  }
}

TEST(MenuTest, IdleRoutineRunsWhileWaiting) {
  UiFixture t;
  int runs = 0;
  t.ui.SetIdleRoutine([&] { ++runs; }, 20);
  t.keys.Idle(3).Enter();
  int current = 2;
  EXPECT_EQ(RunMenu(t.ui, MainMenu(), &current), MenuResult::kChosen);
  EXPECT_EQ(runs, 3);
}

TEST(MessageTest, TempMessageWaitsForAKeyAndPutsThePlaceBack) {
  UiFixture t;
  t.screen().Fill({1, 1, 80, 25}, 'x', Attr(1, 7));
  t.keys.Mouse(MouseAction::kMove, 3, 5, 5).Mouse(MouseAction::kRelease, 0, 5, 5).Char('q');
  const KeyEvent event = TempMessage(t.ui, {20, 24}, {12, 4}, "Press any key to return to the Main Menu.");
  EXPECT_EQ(event.key, Key::Char('q'));  // mouse moves and releases are no key
  EXPECT_EQ(TextAt(t.keys.Shot(0), 20, 24, 41), "Press any key to return to the Main Menu.");
  EXPECT_TRUE(AttrIs(t.keys.Shot(0), 20, 24, 41, Attr(12, 4)));
  EXPECT_EQ(t.keys.Shot(0).At({19, 24}).ch, 'x');
  EXPECT_EQ(TextAt(t.screen(), 1, 24, 80), std::string(80, 'x'));
  EXPECT_TRUE(AttrIs(t.screen(), 1, 24, 80, Attr(1, 7)));
}

TEST(MessageTest, MessageBoxDrawsSolidBoxAndRemovesIt) {
  UiFixture t;
  t.screen().Fill({1, 1, 80, 25}, '.', Attr(1, 3));
  const SavedScreen before = t.screen().Save();
  const std::string text = "Bulletin header file: EXHEADER.ANS not found.";
  t.keys.Mouse(MouseAction::kPress, 0, 1, 1);  // a button counts as a key
  MessageBox(t.ui, {10, 2}, {15, 7}, text);
  const SavedScreen& s = t.keys.Shot(0);
  const int x2 = 10 + static_cast<int>(text.size()) + 1;
  EXPECT_EQ(s.At({10, 2}).ch, 0xDB);
  EXPECT_EQ(s.At({11, 2}).ch, 0xDF);
  EXPECT_EQ(s.At({11, 4}).ch, 0xDC);
  EXPECT_EQ(s.At({x2, 3}).ch, 0xDB);
  EXPECT_EQ(s.At({x2 + 1, 3}).ch, '.');
  EXPECT_EQ(TextAt(s, 11, 3, static_cast<int>(text.size())), text);
  EXPECT_TRUE(AttrIs(s, 10, 2, x2 - 9, Attr(15, 7)));
  EXPECT_TRUE(AttrIs(s, 10, 4, x2 - 9, Attr(15, 7)));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(TextAt(t.screen(), 1, row, 80), TextAt(before, 1, row, 80));
}

TEST(MessageTest, MessageBoxTooWideIsCutAtTheEdge) {
  UiFixture t;
  t.keys.Char(' ');
  MessageBox(t.ui, {10, 2}, {15, 7}, std::string(200, 'N'));
  const SavedScreen& s = t.keys.Shot(0);
  EXPECT_EQ(s.At({80, 3}).ch, 0xDB);
  EXPECT_EQ(TextAt(s, 11, 3, 69), std::string(69, 'N'));
}

TEST(InputBoxTest, EditEnterAndEsc) {
  struct Case {
    std::string start;
    std::vector<KeyEvent> keys;
    bool accepted;
    std::string want;
  };
  const KeyEvent enter = Typed(13), esc = Typed(27), bs = Typed(8);
  const Case cases[] = {
      {"CONFIG.TKW", {enter}, true, "CONFIG.TKW"},
      {"CONFIG.TKW", {bs, bs, bs, Typed('n'), Typed('e'), Typed('w'), enter}, true, "CONFIG.new"},
      {"CONFIG.TKW", {bs, Typed('x'), esc}, false, "CONFIG.TKW"},
      {"ABC", {Pressed(scan::kHome), Pressed(scan::kDel), Typed('Z'), enter}, true, "ZBC"},
      {"ABC", {Pressed(scan::kHome), Pressed(scan::kIns), Typed('Z'), Pressed(scan::kEnd), Typed('!'), enter},
       true, "ZBC!"},
      {"123456789012", {Typed('x'), enter}, true, "123456789012"},  // full: refused
      {"A", {Typed(1), Typed(27)}, false, "A"},
      {"A", {MouseReport(MouseAction::kPress, 0, 1, 1)}, true, "A"},
      {"A", {Typed('b'), MouseReport(MouseAction::kPress, 2, 1, 1)}, false, "A"},
      {std::string(20, 'L'), {enter}, true, std::string(12, 'L')},
  };
  for (const Case& c : cases) {
    UiFixture t;
    for (const KeyEvent& k : c.keys) t.keys.Key(k);
    InputBox box;
    box.prompt = " New configuration file? ";
    std::string text = c.start;
    EXPECT_EQ(RunInputBox(t.ui, box, &text), c.accepted) << c.start;
    EXPECT_EQ(text, c.want) << c.start;
  }
}

TEST(InputBoxTest, LayoutAndScreenPutBack) {
  UiFixture t;
  t.screen().Fill({1, 1, 80, 25}, ' ', Attr(1, 3));
  const SavedScreen before = t.screen().Save();
  InputBox box;
  box.prompt = " New configuration file? ";
  std::string name = "CONFIG.TKW";
  t.keys.Enter();
  RunInputBox(t.ui, box, &name);
  const SavedScreen& s = t.keys.Shot(0);
  EXPECT_EQ(s.At({20, 11}).ch, 0xDB);
  EXPECT_EQ(s.At({59, 13}).ch, 0xDB);
  EXPECT_EQ(s.At({21, 11}).ch, 0xDF);
  EXPECT_EQ(TextAt(s, 21, 12, 25), " New configuration file? ");
  EXPECT_EQ(TextAt(s, 46, 12, 12), "CONFIG.TKW  ");
  EXPECT_EQ(t.screen().At({46, 12}).attr, before.At({46, 12}).attr);
  EXPECT_EQ(t.screen().At({20, 11}).ch, ' ');
}

// What a dialogue draws is on the terminal before it waits for the key.
TEST(UiTest, GetKeyFlushesTheModelBeforeWaiting) {
  struct OutputAtKeys : ScriptedKeys {
    const StringSink* out = nullptr;
    std::vector<std::string> seen;
    KeyWait Next(int timeout_ms, KeyEvent* key) override {
      seen.push_back(out->data());
      return ScriptedKeys::Next(timeout_ms, key);
    }
  };
  OutputAtKeys keys;
  StringSink out;
  keys.out = &out;
  Renderer renderer(&out, Charset::kUtf8);
  Ui ui(&keys, &renderer);
  keys.Char(' ');
  TempMessage(ui, {20, 24}, {12, 4}, "Press any key to return to the Main Menu.");
  ASSERT_EQ(keys.seen.size(), 1u);
  EXPECT_NE(keys.seen[0].find("Press any key to return to the Main Menu."), std::string::npos);
  ui.Refresh();
  // Putting the cells back sends blanks over exactly those 41 cells (the
  // full first redraw ended on a light grey blank, so no colour change).
  const std::string after = out.data().substr(keys.seen[0].size());
  EXPECT_EQ(after, "\x1b[24;20H" + std::string(41, ' '));
}

TEST(UiTest, ClosedInputGivesEscForever) {
  UiFixture t;
  EXPECT_EQ(t.ui.GetKey().key, Key::Char(27));
  EXPECT_EQ(t.ui.WaitAnyKey().key, Key::Char(27));
  EXPECT_TRUE(t.ui.input_closed());
  EXPECT_TRUE(t.ui.KeyPressed());
  EXPECT_TRUE(t.ui.WaitKeyFor(60));
}

TEST(UiTest, CenteredColumn) {
  EXPECT_EQ(CenteredColumn(0), 41);
  EXPECT_EQ(CenteredColumn(1), 41);
  EXPECT_EQ(CenteredColumn(9), 37);
  EXPECT_EQ(CenteredColumn(44), 19);
  EXPECT_EQ(CenteredColumn(80), 1);
  EXPECT_EQ(CenteredColumn(5000), 1);
}

}  // namespace
}  // namespace tkw::screen
