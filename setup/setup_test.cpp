// The setup program on the cell model with scripted keys: the frame, the
// menu and its animation, the five screens, the preview and the whole run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "setup/ansi_mirror.h"
#include "setup/save.h"
#include "setup/setup.h"
#include "term/keys.h"
#include "tests/support/probe_keys.h"

namespace tkw::setup {
namespace {

using screen::Attr;
using testing::ProbeKeys;
using testing::ScratchDir;
namespace scan = term::scan;

// A run of the setup program without a terminal.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : ui_(&keys_, nullptr), clock_(CivilDate{22, 12, 2026}) {
    SetupPlatform p(RealFileSystem());
    p.Clock = &clock_;
    p.WriteStream = [this](std::string_view b) { streamed_.append(b); };
    p.Seed = 7;
    st_ = std::make_unique<SetupState>(ui_, std::move(p));
  }

  // The state as the menu finds it for a new configuration.
  void Prepare() {
    SetConfigDefaults(&st_->Config);
    st_->Choices = DefaultChoiceTexts();
    BuildForms(*st_);
    BuildMainMenu(*st_);
  }

  screen::Screen& S() { return ui_.screen(); }
  std::string At(int column, int row, int length) {
    return S().RowText(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  uint8_t AttrAt(int column, int row) { return S().At({column, row}).attr; }
  // The text of row 24 without the spaces around it.
  std::string Row24() {
    std::string r = S().RowText(24);
    const auto b = r.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return r.substr(b, r.find_last_not_of(' ') - b + 1);
  }
  // True when field (column, row, width) is drawn in the active colours.
  bool ActiveAt(int column, int row) { return AttrAt(column, row) == Attr(15, 1); }

  ProbeKeys keys_;
  screen::Ui ui_;
  FixedDateClock clock_;
  std::string streamed_;
  std::unique_ptr<SetupState> st_;
};

// Runs in a scratch directory, so the names on screen are short.
class InScratchDir {
 public:
  InScratchDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~InScratchDir() { std::filesystem::current_path(old_); }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::filesystem::path old_;
};

ConfigBytes Encoded(const ConfigRecord& c) {
  ConfigBytes b{};
  EncodeConfig(c, b);
  return b;
}

std::string AsString(const ConfigBytes& b) { return std::string(b.begin(), b.end()); }

// ---------------------------------------------------------------------------
// Command line

TEST(ConfigArgumentFromArgs, DirectoryAndNameOrTheDefault) {
  struct Case {
    std::vector<const char*> args;
    std::string directory, name;
    bool refused;
  };
  const Case cases[] = {
      {{"tkwsetup"}, "", "CONFIG.TKW", false},
      {{"tkwsetup", "MY.CFG"}, "", "MY.CFG", false},
      {{"tkwsetup", "A.CFG", "B.CFG"}, "", "CONFIG.TKW", false},
      {{"tkwsetup", "/srv/bbs/tkw/CONFIG.TKW"}, "/srv/bbs/tkw/", "CONFIG.TKW", false},
      {{"tkwsetup", "../board\\NODE2.TKW"}, "../board\\", "NODE2.TKW", false},
      {{"tkwsetup", "/CONFIG.TKW"}, "/", "CONFIG.TKW", false},
      {{"tkwsetup", "ABCDEFGH.TKW"}, "", "ABCDEFGH.TKW", false},  // exactly 12
      // The cut would change these names: refused, never edited.
      {{"tkwsetup", "ABCDEFGHI.TKW"}, "", "ABCDEFGHI.TKW", true},
      {{"tkwsetup", "/srv/bbs/tkw/LONGCONFIG.TKW"}, "/srv/bbs/tkw/", "LONGCONFIG.TKW", true},
      {{"tkwsetup", "/srv/bbs/tkw/"}, "/srv/bbs/tkw/", "", true},
  };
  for (const Case& c : cases) {
    const ConfigArgument arg = ConfigArgumentFromArgs(static_cast<int>(c.args.size()), c.args.data());
    const std::string label = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(arg.Directory, c.directory) << label;
    EXPECT_EQ(arg.Name, c.name) << label;
    EXPECT_EQ(!arg.Error.empty(), c.refused) << label << ": " << arg.Error;
    EXPECT_EQ(arg.Error.find('\n'), std::string::npos) << label;
  }
}

// ---------------------------------------------------------------------------
// Frame

TEST_F(SetupTest, MenuFrameHasTitleLineEmblemAndBackground) {
  DrawSetupFrame(S(), "ignored", kMenuBackground);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(AttrAt(c, 25), Attr(14, 2)) << c;
  const int start = CentredColumn(kProductTitleLine.size());
  EXPECT_EQ(At(start, 25, static_cast<int>(kProductTitleLine.size())), kProductTitleLine);
  EXPECT_NE(S().RowText(25).find("Setup 1.50"), std::string::npos);
  EXPECT_NE(S().RowText(25).find("<ESC> to Quit"), std::string::npos);
  EXPECT_EQ(S().RowText(1).find("ignored"), std::string::npos);
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool emblem = c >= 69 && c <= 74 && r >= 3 && r <= 7;
      if (emblem) continue;
      EXPECT_EQ(S().At({c, r}), (screen::Cell{' ', Attr(1, 3)})) << c << "," << r;
    }
  }
  std::set<uint8_t> blocks;
  for (int r = 3; r <= 7; ++r) {
    for (int c = 69; c <= 74; ++c) {
      const screen::Cell cell = S().At({c, r});
      const bool accent = (c == 69 && r == 3) || (c == 74 && r == 7);
      if (accent) {
        EXPECT_EQ(cell.attr, Attr(14, 3));
        EXPECT_TRUE(cell.ch >= 'A' && cell.ch <= 'Z');
      } else {
        EXPECT_EQ(cell.attr, Attr(4, 3)) << c << "," << r;
        EXPECT_TRUE(cell.ch == ' ' || cell.ch == 0xDB || cell.ch == 0xDF || cell.ch == 0xDC);
        blocks.insert(cell.ch);
      }
    }
  }
  EXPECT_EQ(blocks.size(), 4u);  // all three blocks and spaces are used
}

TEST_F(SetupTest, FormFrameHasCentredTitleAndKeyLine) {
  DrawSetupFrame(S(), "Filenames and Paths", 7);
  EXPECT_EQ(At(41 - 19 / 2, 1, 19), "Filenames and Paths");
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(AttrAt(c, 1), Attr(14, 2));
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(S().At({40, r}), (screen::Cell{' ', Attr(1, 7)}));
  const std::string row25 = S().RowText(25);
  EXPECT_EQ(At(2, 25, 5), "Alt-D");
  EXPECT_EQ(At(20, 25, 5), "Alt-E");
  EXPECT_EQ(At(38, 25, 5), "<F10>");
  EXPECT_EQ(At(51, 25, 5), "<ESC>");
  EXPECT_EQ(At(65, 25, 5), "<\x18\x19> ");
  EXPECT_EQ(At(8, 25, 9), "Del Entry");
  EXPECT_EQ(At(70, 25, 10), "Next Field");
  for (int c : {2, 20, 38, 51, 65, 69}) EXPECT_EQ(AttrAt(c, 25), Attr(15, 2)) << c;
  for (int c : {1, 8, 26, 45, 57, 70, 80}) EXPECT_EQ(AttrAt(c, 25), Attr(14, 2)) << c;
  DrawSetupFrame(S(), "Other", 4);
  EXPECT_EQ(AttrAt(40, 12), Attr(1, 4));
}

// ---------------------------------------------------------------------------
// Main menu and animation

TEST_F(SetupTest, MenuBoxHoldsOnlyTheFourMenuColours) {
  Prepare();
  DrawSetupFrame(S(), "", kMenuBackground);
  for (int current = 1; current <= 7; ++current) {
    screen::DrawMenu(ui_, st_->MainMenu, current);
    const screen::MenuLayout l = screen::LayoutMenu(st_->MainMenu);
    for (int r = l.box.Top; r <= l.box.Bottom; ++r) {
      for (int c = l.box.Left; c <= l.box.Right; ++c) EXPECT_TRUE(IsMenuBoxAttr(AttrAt(c, r))) << c << "," << r;
    }
    EXPECT_EQ(S().At({l.first_marker.column, l.first_marker.row + current - 1}).ch, 0x10);
  }
}

TEST_F(SetupTest, MenuKeysMoveTheBarAndChoose) {
  struct Case {
    std::function<void(ProbeKeys&)> keys;
    int start;
    bool chosen;
    int entry;
  };
  const Case cases[] = {
      {[](ProbeKeys& k) { k.Ext(scan::kDown).Ext(scan::kDown).Enter(); }, 1, true, 3},
      {[](ProbeKeys& k) { k.Ext(scan::kUp).Enter(); }, 1, true, 7},
      {[](ProbeKeys& k) { k.Ext(scan::kRight).Char(' ').Enter(); }, 6, true, 1},
      {[](ProbeKeys& k) { k.Ext(scan::kEnd).Enter(); }, 2, true, 7},
      {[](ProbeKeys& k) { k.Ext(scan::kHome).Enter(); }, 5, true, 1},
      {[](ProbeKeys& k) { k.Char('3').Char('S').Ext(scan::kF1).Enter(); }, 2, true, 2},
      {[](ProbeKeys& k) { k.Ext(scan::kDown).Esc(); }, 1, false, 1},
  };
  Prepare();
  for (const Case& c : cases) {
    c.keys(keys_);
    st_->CurrentEntry = c.start;
    EXPECT_EQ(ShowMainMenu(*st_), c.chosen);
    EXPECT_EQ(st_->CurrentEntry, c.entry);
    EXPECT_FALSE(st_->Animation.Active);
  }
}

TEST(MenuIdleAnimation, StartsInsideTheScreenMovingRightAndDown) {
  for (unsigned seed = 0; seed < 500; ++seed) {
    const AnimationState a = StartAnimation(seed);
    EXPECT_GE(a.X, 1);
    EXPECT_LE(a.X, 76);
    EXPECT_GE(a.Y, 2);
    EXPECT_LE(a.Y, 23);
    EXPECT_TRUE(a.Right && a.Down);
    EXPECT_FALSE(a.Active);
  }
}

TEST(MenuIdleAnimation, BouncesOffTheEdges) {
  struct Case {
    AnimationState before;
    AnimationState after;
  };
  const Case cases[] = {
      {{10, 10, true, true, true}, {11, 11, true, true, true}},
      {{10, 10, false, false, true}, {9, 9, false, false, true}},
      {{78, 5, true, true, true}, {77, 6, false, true, true}},
      {{1, 5, false, true, true}, {2, 6, true, true, true}},
      {{5, 1, true, false, true}, {6, 2, true, true, true}},
      {{5, 24, true, true, true}, {6, 23, true, false, true}},
      {{78, 24, true, true, true}, {77, 23, false, false, true}},
  };
  for (const Case& c : cases) {
    screen::Screen s;
    AnimationState a = c.before;
    MenuIdleAnimation(a, s, {}, {});
    EXPECT_EQ(a.X, c.after.X);
    EXPECT_EQ(a.Y, c.after.Y);
    EXPECT_EQ(a.Right, c.after.Right);
    EXPECT_EQ(a.Down, c.after.Down);
  }
}

TEST_F(SetupTest, AnimationNeverCoversTheMenuBoxOrRow25AndRestoresEveryCell) {
  Prepare();
  DrawSetupFrame(S(), "", kMenuBackground);
  screen::DrawMenu(ui_, st_->MainMenu, 3);
  const screen::MenuLayout l = screen::LayoutMenu(st_->MainMenu);
  const auto before = S().cells();
  auto was_at = [&](int c, int r) { return before[static_cast<std::size_t>((r - 1) * 80 + (c - 1))]; };
  AnimationState a = StartAnimation(3);
  a.Active = true;
  int shown = 0;
  int waits = 0;
  std::set<std::pair<int, int>> visited;
  for (int step = 0; step < 3000; ++step) {
    const AnimationState at = a;
    MenuIdleAnimation(
        a, S(),
        [&]() {
          ++shown;
          for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
              const bool letter = r == at.Y && c >= at.X && c <= at.X + 2;
              const screen::Cell now = S().At({c, r});
              const screen::Cell was = was_at(c, r);
              const bool in_box = c >= l.box.Left && c <= l.box.Right && r >= l.box.Top && r <= l.box.Bottom;
              if (in_box || r == 25 || !letter) {
                ASSERT_EQ(now, was) << c << "," << r;
              } else {
                ASSERT_EQ(now.ch, static_cast<uint8_t>("TKW"[c - at.X]));
                ASSERT_EQ(now.attr, Attr(15, 3));
                visited.insert({c, r});
              }
            }
          }
        },
        [&](int ms) {
          EXPECT_EQ(ms, 60);
          ++waits;
          return false;
        });
    ASSERT_EQ(S().cells(), before) << "step " << step;
  }
  EXPECT_EQ(shown, 3000);
  EXPECT_EQ(waits, 3000);
  EXPECT_GT(visited.size(), 500u);  // the letters really wander
  for (int c = 69; c <= 74; ++c) {
    for (int r = 3; r <= 7; ++r) {
      if (visited.count({c, r})) return;  // they pass over the emblem too
    }
  }
  ADD_FAILURE() << "the letters never crossed the emblem";
}

// The letters wander while the menu waits; every other wait for a key
// sleeps until the key comes instead of waking to run them.
TEST_F(SetupTest, OnlyTheMenuWaitsWithTheAnimation) {
  Prepare();
  InstallMenuAnimation(*st_);
  int steps_on_menu = 0;
  keys_.Check([&] { EXPECT_GE(keys_.last_timeout_ms(), 0); }).Idle(3).Check([&] {
    steps_on_menu = static_cast<int>(st_->Animation.Steps);
  });
  keys_.Enter();
  ASSERT_TRUE(ShowMainMenu(*st_));
  EXPECT_EQ(steps_on_menu, 3);
  keys_.Check([&] { EXPECT_EQ(keys_.last_timeout_ms(), -1); }).Esc();
  RunSysopNameScreen(*st_);
  keys_.Check([&] { EXPECT_GE(keys_.last_timeout_ms(), 0); }).Esc();
  EXPECT_FALSE(ShowMainMenu(*st_));
  EXPECT_TRUE(keys_.empty());
}

TEST_F(SetupTest, InactiveAnimationDoesNothing) {
  AnimationState a{10, 10, true, true, false};
  bool called = false;
  MenuIdleAnimation(a, S(), [&] { called = true; }, [&](int) { return called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(a.X, 10);
}

// ---------------------------------------------------------------------------
// Choice texts

TEST(ChoiceTexts, SaveReadsTheTextsLeniently) {
  struct Case {
    ChoiceTexts texts;
    bool aliases, center, generate, clear, pause;
  };
  const Case cases[] = {
      {{"Y", "NO", "N", "CLS", "ANSI"}, true, false, false, true, false},
      {{"NAY", "yes", "", "cl", "bbs"}, true, true, false, true, true},
      {{"NO", "X", "y", "SPACE", "xBBx"}, false, false, true, false, true},
      {{"YES", "YES", "YES", "CLEAR", "BBS"}, true, true, true, true, true},
      {{"", "", "", "C L", "B"}, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    ConfigRecord cfg;
    SetBooleansForSave(c.texts, &cfg);
    EXPECT_EQ(cfg.AllowAliases, c.aliases) << c.texts.AllowAliases;
    EXPECT_EQ(cfg.CenterSubject, c.center) << c.texts.CenterSubject;
    EXPECT_EQ(cfg.GenerateOnExit, c.generate) << c.texts.GenerateOnExit;
    EXPECT_EQ(cfg.ClearLineWithAnsi, c.clear) << c.texts.ClearLineWithAnsi;
    EXPECT_EQ(cfg.PauseWithBbsCodes, c.pause) << c.texts.PauseWithBbsCodes;
  }
}

TEST(ChoiceTexts, FromTheRecordAndExactlyBack) {
  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  EXPECT_EQ(ChoiceTextsFromRecord(cfg), DefaultChoiceTexts());
  cfg.ClearLineWithAnsi = false;
  cfg.PauseWithBbsCodes = false;
  cfg.AllowAliases = true;
  EXPECT_EQ(ChoiceTextsFromRecord(cfg), (ChoiceTexts{"YES", "YES", "NO", "SPACE", "ANSI"}));

  ConfigRecord exact;
  SetBooleansExactly(ChoiceTexts{"yes", "YES", "Y", "CLEAR", "BBS "}, &exact);
  EXPECT_FALSE(exact.AllowAliases);
  EXPECT_TRUE(exact.CenterSubject);
  EXPECT_FALSE(exact.GenerateOnExit);
  EXPECT_TRUE(exact.ClearLineWithAnsi);
  EXPECT_FALSE(exact.PauseWithBbsCodes);
}

// ---------------------------------------------------------------------------
// Bulletin Parameters

TEST_F(SetupTest, ParametersScreenShowsLabelsLinesAndTheFirstHelp) {
  Prepare();
  keys_.Check([&] {
    EXPECT_EQ(At(7, 3, 18), "Bulletins per User");
    EXPECT_EQ(AttrAt(7, 3), Attr(1, 7));
    EXPECT_EQ(At(43, 9, 19), "Bulletin Pause Mode");
    EXPECT_EQ(At(4, 19, 11), "Next Prompt");
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(S().At({c, 11}), (screen::Cell{0xC4, Attr(4, 7)}));
      EXPECT_EQ(S().At({c, 17}), (screen::Cell{0xC4, Attr(4, 7)}));
    }
    const std::string help = "Number of active bulletins allowed per user.";
    EXPECT_EQ(At(41 - static_cast<int>(help.size()) / 2, 24, static_cast<int>(help.size())), help);
    EXPECT_EQ(AttrAt(41 - static_cast<int>(help.size()) / 2, 24), Attr(15, 1));
    EXPECT_EQ(At(29, 3, 3), "2  ");
    EXPECT_TRUE(ActiveAt(29, 3));
    EXPECT_EQ(AttrAt(29, 5), Attr(0, 3));
    EXPECT_EQ(At(65, 7, 5), "CLEAR");
    EXPECT_EQ(At(6, 20, 25), " <ENTER>=Next <S> Aborts ");
  });
  // Field 10's help carries the Ctrl-B byte itself.
  keys_.Ext(scan::kUp).Ext(scan::kUp).Check([&] {
    EXPECT_NE(S().RowText(24).find("(eg: \x02 to stop users"), std::string::npos);
  });
  keys_.Esc();
  EXPECT_EQ(RunParametersScreen(*st_), screen::FormEnd::kEsc);
}

TEST_F(SetupTest, OutOfRangeNumberShowsTheMessageAndEscThereBringsBackTheStoredValue) {
  struct Case {
    uint8_t key_at_message;
    std::string field_after;
  };
  const Case cases[] = {{'x', "250"}, {27, "2"}};
  for (const Case& c : cases) {
    Prepare();
    // The third digit fills the field, which is then checked as if left.
    keys_.Char(8).Text("250").Check([&] {
      EXPECT_EQ(Row24(), "Error value must be in the range 1 to 200 - press any key & correct");
      EXPECT_EQ(At(29, 3, 3), "250");
    });
    keys_.Char(c.key_at_message).Check([&] {
      EXPECT_EQ(At(29, 3, 3), c.field_after + std::string(3 - c.field_after.size(), ' '));
      EXPECT_TRUE(ActiveAt(29, 3));  // the field stays active
      EXPECT_EQ(Row24(), "Number of active bulletins allowed per user.");
    });
    keys_.Esc();
    RunParametersScreen(*st_);
    EXPECT_EQ(st_->Config.BulletinsPerUser, 2);
  }
}

TEST_F(SetupTest, NonNumericTextIsRefused) {
  Prepare();
  keys_.Char(8).Text("1-").Enter().Check(
      [&] { EXPECT_EQ(Row24(), "Invalid number - press any key ... and make correction!"); });
  keys_.Char(' ').Esc();
  RunParametersScreen(*st_);
  EXPECT_EQ(st_->Config.BulletinsPerUser, 2);
}

TEST_F(SetupTest, AFilledFieldMovesOnAndAFullFieldRefusesMore) {
  Prepare();
  keys_.Char(8).Text("100").Check([&] {
    EXPECT_TRUE(ActiveAt(29, 5));  // on to Total Bulletins
    EXPECT_EQ(st_->Config.BulletinsPerUser, 100);
  });
  keys_.Ext(scan::kUp).Char('5').Check([&] {
    EXPECT_EQ(At(29, 3, 3), "100");
    EXPECT_TRUE(ActiveAt(29, 3));
  });
  keys_.Esc();
  RunParametersScreen(*st_);
  EXPECT_EQ(st_->Config.BulletinsPerUser, 100);
}

// A choice takes only its answers: the first letter puts the whole answer
// in, in place; anything else is refused and the field keeps what it
// shows; a full field does not pass on to the next one. Emptied, it shows
// the answer an empty text stood for.
TEST_F(SetupTest, ChoiceFieldTakesOnlyItsAnswers) {
  Prepare();
  keys_.Ext(scan::kDown).Ext(scan::kDown).Ext(scan::kDown);  // Allow Aliases?, "NO"
  keys_.Char('y').Check([&] {
    EXPECT_EQ(At(29, 9, 3), "YES");
    EXPECT_TRUE(ActiveAt(29, 9));  // still here, full as it is
  });
  keys_.Text("xZ1 ").Char(8).Ext(scan::kDel).Check([&] { EXPECT_EQ(At(29, 9, 3), "YES"); });
  keys_.Char('n').Check([&] { EXPECT_EQ(At(29, 9, 3), "NO "); });
  keys_.Ext(scan::kAltD).Check([&] {
    EXPECT_EQ(At(29, 9, 3), "NO ");
    EXPECT_EQ(st_->Choices.AllowAliases, "NO");
  });
  keys_.Char('Y').Enter();                              // on to Center Subject Text
  keys_.Enter().Enter();                                 // to Clear Line Method
  keys_.Char('s').Check([&] { EXPECT_EQ(At(65, 7, 5), "SPACE"); }).Char('q').Enter();
  keys_.Char('a').Check([&] { EXPECT_EQ(At(65, 9, 4), "ANSI"); }).Char('B').Check([&] {
    EXPECT_EQ(At(65, 9, 4), "BBS ");
  });
  keys_.Ext(scan::kF10);
  RunParametersScreen(*st_);
  EXPECT_EQ(st_->Choices.AllowAliases, "YES");
  EXPECT_EQ(st_->Choices.ClearLineWithAnsi, "SPACE");
  EXPECT_EQ(st_->Choices.PauseWithBbsCodes, "BBS");
}

TEST_F(SetupTest, AltDStoresZeroPastTheRange) {
  Prepare();
  keys_.Ext(scan::kAltD).Ext(scan::kDown).Esc();
  RunParametersScreen(*st_);
  EXPECT_EQ(st_->Config.BulletinsPerUser, 0);
}

TEST_F(SetupTest, TheLastFieldWrapsToTheFirstAndBack) {
  Prepare();
  keys_.Ext(scan::kUp).Check([&] { EXPECT_TRUE(ActiveAt(6, 20)); });
  keys_.Ext(scan::kDown).Check([&] { EXPECT_TRUE(ActiveAt(29, 3)); });
  keys_.Ext(scan::kUp).Enter().Check([&] { EXPECT_TRUE(ActiveAt(29, 3)); });
  keys_.Esc();
  RunParametersScreen(*st_);
}

TEST_F(SetupTest, EscKeepsOnlyValuesStoredBeforeIt) {
  struct Case {
    bool enter_first;
    std::string expected;
  };
  const Case cases[] = {{false, " <ENTER>=Next <S> Aborts "}, {true, " <ENTER>=Next <S> Aborts X"}};
  for (const Case& c : cases) {
    Prepare();
    keys_.Ext(scan::kUp).Char('X');
    if (c.enter_first) keys_.Enter();
    keys_.Esc();
    RunParametersScreen(*st_);
    EXPECT_EQ(st_->Config.NextPrompt, c.expected);
  }
}

TEST_F(SetupTest, ControlCharactersGoIntoTheWaitCharacters) {
  Prepare();
  for (int i = 0; i < 8; ++i) keys_.Ext(scan::kDown);
  keys_.Char(0x02).Char(0x0C).Enter();
  keys_.Check([&] { EXPECT_EQ(At(29, 13, 3), "\x01\x02\x0C"); });
  keys_.Ext(scan::kF10);
  EXPECT_EQ(RunParametersScreen(*st_), screen::FormEnd::kF10);
  EXPECT_EQ(st_->Config.BbsWaitChars, "\x01\x02\x0C");
}

// Every field of every screen, in the order Down takes them: where it is,
// how wide, and the help line it puts on row 24 (empty: row 24 stays blank).
// The walk ends where it began, so the last field leads back to the first.
TEST_F(SetupTest, DownVisitsEveryFieldInOrderWithItsPlaceWidthAndHelp) {
  struct FieldAt {
    int column, row, width;
    std::string help;
  };
  struct Screen {
    const char* title;
    std::function<void(SetupState&)> run;
    std::vector<FieldAt> fields;
  };
  const std::string fg = "Enter the number of the foreground color for this field from the chart above";
  const std::string bg = "Enter the number of the background color for this field from the chart above";
  std::vector<FieldAt> colours;
  for (int i = 1; i <= 8; ++i) {
    colours.push_back({13 + 8 * (i - 1), 7, 2, fg});
    colours.push_back({16 + 8 * (i - 1), 7, 2, bg});
  }
  for (int i = 1; i <= 7; ++i) {
    colours.push_back({13 + 8 * (i - 1), 9, 2, "X coordinate of where to put the text for this field."});
    colours.push_back({16 + 8 * (i - 1), 9, 2, "Y coordinate of where to put the text for this field."});
  }
  colours.push_back({69, 9, 2, "X1: Upper Left X coordinate of text \"window\""});
  colours.push_back({72, 9, 2, "Y1: Upper Left Y coordinate of text \"window\""});
  colours.push_back({75, 9, 2, "X2: Lower Right X coordinate of text \"window\""});
  colours.push_back({78, 9, 2, "Y2: Lower Right Y coordinate of text \"window\""});
  std::vector<FieldAt> exits;
  for (int r : {7, 8, 9, 13, 14, 15, 19, 20, 21}) exits.push_back({6, r, 70, ""});
  const Screen screens[] = {
      {"Sysop's name", [](SetupState& st) { RunSysopNameScreen(st); }, {{35, 7, 35, ""}}},
      {"Filenames and Paths",
       [](SetupState& st) { RunFilenamesScreen(st); },
       {{40, 5, 12, ""}, {40, 7, 40, ""}, {40, 9, 40, ""}, {40, 11, 40, ""}, {40, 13, 40, ""}}},
      {"Colors and Locations", [](SetupState& st) { RunColorsScreen(st); }, colours},
      {"Bulletin Parameters",
       [](SetupState& st) { RunParametersScreen(st); },
       {{29, 3, 3, "Number of active bulletins allowed per user."},
        {29, 5, 3, "Total bulletins, plus one: a board set to 50 keeps at most 49 at one time."},
        {29, 7, 3, "Number of days that a user's bulletin can remain active."},
        {29, 9, 3, "Allow users to post bulletins with an alias? (YES or NO)"},
        {65, 3, 3, "Do you want to center the text on the bulletin's subject line?"},
        {65, 5, 3, "Generate updated bulletin files when the user exits TKW?"},
        {65, 7, 5, "Use ANSI clear line [CLEAR] or spaces [SPACE] to overwrite prev. bulletin?"},
        {65, 9, 4, "Use BBS pause character(s) [BBS] or ANSI delay [ANSI] in between bulletins?"},
        {29, 13, 40, "Character(s) that your BBS Software uses to WAIT or PAUSE text output"},
        {29, 15, 40, "Char(s) to insert before bulletins (eg: \x02 to stop users from aborting in RA)"},
        {6, 20, 70, "Prompt to display after each bulletin"}}},
      {"Messages to display on various exits", [](SetupState& st) { RunExitMessagesScreen(st); }, exits},
  };
  for (const Screen& screen : screens) {
    Prepare();
    const std::size_t n = screen.fields.size();
    for (std::size_t i = 0; i <= n; ++i) {
      const FieldAt& f = screen.fields[i % n];
      keys_.Check([&, i] {
        const std::string where = std::string(screen.title) + " field " + std::to_string(i % n + 1);
        EXPECT_TRUE(ActiveAt(f.column, f.row)) << where;
        EXPECT_TRUE(ActiveAt(f.column + f.width - 1, f.row)) << where;
        if (f.column + f.width <= 80) {
          EXPECT_FALSE(ActiveAt(f.column + f.width, f.row)) << where;
        }
        if (f.column > 1) {
          EXPECT_FALSE(ActiveAt(f.column - 1, f.row)) << where;
        }
        EXPECT_EQ(Row24(), f.help) << where;
        if (!f.help.empty()) {
          EXPECT_EQ(At(41 - static_cast<int>(f.help.size()) / 2, 24, static_cast<int>(f.help.size())), f.help)
              << where;
          EXPECT_EQ(AttrAt(41 - static_cast<int>(f.help.size()) / 2, 24), Attr(15, 1)) << where;
        }
        EXPECT_EQ(S().cursor_row(), f.row) << where;
      });
      if (i < n) keys_.Ext(scan::kDown);
    }
    keys_.Esc();
    screen.run(*st_);
    EXPECT_TRUE(keys_.empty()) << screen.title;
  }
}

// ---------------------------------------------------------------------------
// Filenames and Paths

TEST_F(SetupTest, HelpBoxesComeAndGoWithTheFields) {
  Prepare();
  auto no_box = [&] {
    for (int r = 14; r <= 23; ++r) {
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(S().At({c, r}), (screen::Cell{' ', Attr(1, 7)})) << c << "," << r;
    }
  };
  keys_.Check([&] {
    EXPECT_EQ(At(2, 5, 30), "Filename of Bulletin data file");
    EXPECT_EQ(At(40, 5, 12), "BULLETIN.TKW");
    no_box();
  });
  keys_.Enter().Check([&] {
    EXPECT_EQ(S().At({5, 16}), (screen::Cell{0xDB, Attr(14, 3)}));
    EXPECT_EQ(S().At({40, 16}), (screen::Cell{0xDF, Attr(14, 3)}));
    EXPECT_EQ(S().At({40, 22}), (screen::Cell{0xDC, Attr(14, 3)}));
    EXPECT_EQ(S().At({76, 22}), (screen::Cell{0xDB, Attr(14, 3)}));
    EXPECT_EQ(At(7, 17, 29), "The input file is an ANSI fil");
    EXPECT_EQ(AttrAt(7, 17), Attr(15, 3));
    EXPECT_EQ(At(7, 20, 68), "control codes that 'allow aborting', 'disable continue prompt' or   ");
    EXPECT_EQ(S().At({75, 19}), (screen::Cell{' ', Attr(14, 3)}));
    EXPECT_EQ(Row24(), "");
  });
  keys_.Enter().Check([&] {
    EXPECT_EQ(At(7, 17, 63), "The ANSI output file for Telegard BBSes (and those types of BBS");
    EXPECT_EQ(At(70, 17, 6), "      ");  // nothing left of the longer line before
  });
  keys_.Enter().Check(no_box);
  keys_.Enter().Check([&] {
    EXPECT_EQ(At(7, 21, 65), "would be:  /srv/bbs/node1/DORINFO1.DEF or /srv/bbs/node3/DOOR.SYS");
  });
  keys_.Ext(scan::kUp).Check(no_box);
  keys_.Esc();
  RunFilenamesScreen(*st_);
}

TEST_F(SetupTest, PathFieldsKeepTheLetterCaseTypedAndLongerPathsUnlessEdited) {
  Prepare();
  const std::string long_path = "C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\\FOR\\THE\\HEADER\\EXHEADER.ANS";
  ASSERT_GT(long_path.size(), kPathFieldWidth);
  st_->Config.AnsiInputFile = long_path;
  st_->Config.AnsiOutputFile = long_path;
  keys_.Ext(scan::kAltD).Text("bul.dat").Enter();  // field 1, then 2 passed through
  keys_.Enter();
  keys_.Ext(scan::kAltD).Text("/srv/bbs/display/welcome1.ans").Enter();  // field 3 edited
  keys_.Ext(scan::kAltD).Text("nul").Enter();
  keys_.Ext(scan::kAltD).Text("/srv/bbs/node1/door.sys");
  keys_.Ext(scan::kF10);
  EXPECT_EQ(RunFilenamesScreen(*st_), screen::FormEnd::kF10);
  EXPECT_EQ(st_->Config.BulletinFileName, "bul.dat");
  EXPECT_EQ(st_->Config.AnsiInputFile, long_path);
  EXPECT_EQ(st_->Config.AnsiOutputFile, "/srv/bbs/display/welcome1.ans");
  EXPECT_EQ(st_->Config.AsciiOutputFile, "nul");
  EXPECT_EQ(st_->Config.DropFilePath, "/srv/bbs/node1/door.sys");
}

// ---------------------------------------------------------------------------
// Exit messages and Alt-E

TEST_F(SetupTest, AltEAskedAndAnsweredNoChangesNothing) {
  Prepare();
  const ConfigRecord before = st_->Config;
  keys_.Check([&] {
    EXPECT_EQ(At(4, 5, 20), "Message to display t");
    EXPECT_EQ(At(6, 7, 54), "  Because of your actions in the past on this BBS, the");
    EXPECT_EQ(At(6, 21, 20), "  later.  Thank you.");
  });
  keys_.Ext(scan::kAltE).Check([&] { EXPECT_EQ(Row24(), "Erase all entries!  Are you sure? (Y/N)"); });
  keys_.Char('n').Check([&] { EXPECT_EQ(Row24(), ""); });
  keys_.Esc();
  RunExitMessagesScreen(*st_);
  EXPECT_EQ(st_->Config, before);
}

TEST_F(SetupTest, AltEAnsweredYesEmptiesAllNineLines) {
  Prepare();
  keys_.Ext(scan::kDown).Ext(scan::kDown).Ext(scan::kAltE).Char('Y').Check([&] {
    EXPECT_TRUE(ActiveAt(6, 7));
    for (int r : {7, 8, 9, 13, 14, 15, 19, 20, 21}) EXPECT_EQ(At(6, r, 70), std::string(70, ' '));
  });
  keys_.Esc();
  RunExitMessagesScreen(*st_);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(st_->Config.ExitMessages[static_cast<std::size_t>(k)], "") << k;
}

TEST_F(SetupTest, SysopNameScreenEditsTheName) {
  Prepare();
  keys_.Check([&] {
    EXPECT_EQ(At(10, 7, 9), "Your Name");
    EXPECT_EQ(At(35, 7, 11), "<Your Name>");
    EXPECT_NE(S().RowText(1).find(std::string(kSysopNameTitle)), std::string::npos);
  });
  keys_.Ext(scan::kAltD).Text("Ada Lovelace").Ext(scan::kF10);
  EXPECT_EQ(RunSysopNameScreen(*st_), screen::FormEnd::kF10);
  EXPECT_EQ(st_->Config.SysopName, "Ada Lovelace");
}

// ---------------------------------------------------------------------------
// Colors and Locations

TEST_F(SetupTest, ColourChartsFollowTheActiveField) {
  Prepare();
  keys_.Check([&] {
    EXPECT_EQ(At(12, 5, 8), "WhoFrom ");
    EXPECT_EQ(AttrAt(12, 5), Attr(0, 7));
    EXPECT_EQ(At(2, 9, 8), "Location");
    EXPECT_EQ(At(13, 7, 2), "15");
    EXPECT_EQ(At(16, 7, 2), "2 ");
    EXPECT_EQ(S().At({16, 12}), (screen::Cell{0xDB, Attr(14, 0)}));
    EXPECT_EQ(S().At({64, 21}), (screen::Cell{0xDB, Attr(14, 0)}));
    EXPECT_EQ(At(18, 13, 20), "Color 0: BLACK      ");
    EXPECT_EQ(AttrAt(18, 13), Attr(0, 7));
    EXPECT_EQ(At(18, 17, 19), "Color 4: RED       ");
    EXPECT_EQ(AttrAt(18, 17), Attr(4, 0));
    EXPECT_EQ(At(40, 17, 23), "Color 12: LIGHT RED    ");
    EXPECT_EQ(AttrAt(40, 17), Attr(12, 0));
    EXPECT_EQ(At(40, 20, 23), "Color 15: WHITE        ");
    EXPECT_EQ(Row24(), "Enter the number of the foreground color for this field from the chart above");
  });
  keys_.Enter().Check([&] {
    EXPECT_EQ(S().At({16, 12}), (screen::Cell{' ', Attr(1, 7)}));  // the big chart is gone
    EXPECT_EQ(S().At({28, 12}), (screen::Cell{0xDB, Attr(14, 0)}));
    EXPECT_EQ(S().At({53, 21}), (screen::Cell{0xDB, Attr(14, 0)}));
    for (int n = 0; n <= 7; ++n) {
      EXPECT_EQ(At(30, 13 + n, 8), "Color " + std::to_string(n) + ":");
      EXPECT_EQ(AttrAt(30, 13 + n), Attr(15, n));
    }
    EXPECT_EQ(Row24(), "Enter the number of the background color for this field from the chart above");
  });
  for (int i = 0; i < 15; ++i) keys_.Enter();  // field 17, row 9
  keys_.Check([&] {
    EXPECT_TRUE(ActiveAt(13, 9));
    for (int r = 12; r <= 23; ++r) EXPECT_EQ(S().RowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(Row24(), "X coordinate of where to put the text for this field.");
  });
  keys_.Esc();
  RunColorsScreen(*st_);
}

TEST_F(SetupTest, BackgroundEightIsRefused) {
  Prepare();
  keys_.Enter().Char(8).Char('8').Enter().Check(
      [&] { EXPECT_EQ(Row24(), "Error value must be in the range 0 to 7 - press any key & correct"); });
  keys_.Char(27).Esc();
  RunColorsScreen(*st_);
  EXPECT_EQ(st_->Config.ItemBg[1], 2);
}

TEST_F(SetupTest, WindowCheckOnF10) {
  struct Case {
    int x1, y1, x2, y2;
    std::string message;  // empty: passes
  };
  const Case cases[] = {
      {1, 7, 7, 19, ""},
      {1, 7, 6, 19, std::string(kWindowXMessage)},
      {10, 9, 79, 9, ""},
      {1, 10, 79, 9, std::string(kWindowYMessage)},
      {75, 20, 10, 5, std::string(kWindowXMessage)},
  };
  for (const Case& c : cases) {
    Prepare();
    ConfigRecord& cfg = st_->Config;
    cfg.ItemX[8] = static_cast<uint8_t>(c.x1);
    cfg.ItemY[8] = static_cast<uint8_t>(c.y1);
    cfg.ItemX[9] = static_cast<uint8_t>(c.x2);
    cfg.ItemY[9] = static_cast<uint8_t>(c.y2);
    bool shown = false;
    keys_.Ext(scan::kF10);
    if (!c.message.empty()) {
      keys_.Check([&] {
        shown = true;
        EXPECT_EQ(At(1, 24, 78), c.message);
        EXPECT_EQ(AttrAt(1, 24), Attr(15, 1));
      });
      keys_.Char(' ').Check([&] { EXPECT_TRUE(ActiveAt(13, 7)); }).Esc();
    }
    RunColorsScreen(*st_);
    EXPECT_EQ(shown, !c.message.empty()) << c.x1 << " " << c.x2;
    EXPECT_TRUE(keys_.empty());
  }
}

TEST_F(SetupTest, FailedWindowCheckPutsBackOnlyTheWindow) {
  Prepare();
  const uint8_t kAltD = scan::kAltD;
  keys_.Ext(kAltD).Text("14");  // WhoFrom's foreground, then on to field 2
  for (int i = 0; i < 5; ++i) keys_.Ext(scan::kUp);  // field 31
  keys_.Ext(kAltD).Text("75").Ext(kAltD).Text("20").Ext(kAltD).Text("10");
  keys_.Ext(kAltD).Char('5').Ext(scan::kF10);
  keys_.Check([&] { EXPECT_EQ(At(1, 24, 78), std::string(kWindowXMessage)); });
  keys_.Char(' ').Check([&] {
    EXPECT_EQ(At(69, 9, 11), "1  7  79 19");
    EXPECT_EQ(At(13, 7, 2), "14");
  });
  keys_.Esc();
  RunColorsScreen(*st_);
  const ConfigRecord& c = st_->Config;
  EXPECT_EQ(c.ItemFg[1], 14);
  EXPECT_EQ(c.ItemX[8], 1);
  EXPECT_EQ(c.ItemY[8], 7);
  EXPECT_EQ(c.ItemX[9], 79);
  EXPECT_EQ(c.ItemY[9], 19);
}

TEST_F(SetupTest, InvalidWindowLeftWithEscStays) {
  Prepare();
  for (int i = 0; i < 3; ++i) keys_.Ext(scan::kUp);  // field 32, Y1
  keys_.Ext(scan::kAltD).Text("25").Ext(scan::kAltD).Text("3");  // X2 = 3, still active
  keys_.Ext(scan::kDown).Esc();
  RunColorsScreen(*st_);
  EXPECT_EQ(st_->Config.ItemY[8], 25);
  EXPECT_EQ(st_->Config.ItemX[9], 3);
}

// ---------------------------------------------------------------------------
// Preview

TEST_F(SetupTest, PreviewWithoutTemplateShowsTheMessageBox) {
  InScratchDir here;
  Prepare();
  st_->Config.AnsiInputFile = "NOPE.ANS";
  DrawSetupFrame(S(), "", kMenuBackground);
  const auto before = S().cells();
  const std::string text = "Bulletin header file: NOPE.ANS not found.";
  keys_.Check([&] {
    EXPECT_EQ(At(11, 3, static_cast<int>(text.size())), text);
    EXPECT_EQ(AttrAt(11, 3), Attr(15, 7));
    EXPECT_EQ(S().At({10, 2}), (screen::Cell{0xDB, Attr(15, 7)}));
    EXPECT_EQ(S().At({10 + static_cast<int>(text.size()) + 1, 4}).ch, 0xDB);
  });
  keys_.Char(' ');
  RunPreview(*st_);
  EXPECT_EQ(S().cells(), before);
  EXPECT_EQ(streamed_, "");
}

TEST_F(SetupTest, PreviewPlacesTheSamplesOnTheTemplate) {
  InScratchDir here;
  Prepare();
  testing::WriteBytes("EXHEADER.ANS", "");
  const ConfigRecord before = st_->Config;
  keys_.Check([&] {
    EXPECT_EQ(At(8, 2, 11), "<Your Name>");
    EXPECT_EQ(AttrAt(8, 2), Attr(15, 2));
    EXPECT_EQ(At(8, 3, 26), "All users of this cool BBS");
    EXPECT_EQ(At(13, 5, 29), "A Sample Bulletin by Quillfen");
    EXPECT_EQ(AttrAt(13, 5), Attr(15, 1));
    EXPECT_EQ(At(70, 2, 8), "10/10/91");
    EXPECT_EQ(At(70, 3, 8), "10/10/94");
    EXPECT_EQ(At(70, 5, 6), "1 of 8");
    EXPECT_EQ(At(3, 21, 25), " <ENTER>=Next <S> Aborts ");
    EXPECT_EQ(AttrAt(3, 21), Attr(15, 1));
    for (int r = 7; r <= 19; ++r) {
      EXPECT_EQ(At(1, r, 80), "Some sample text. I'm sure your bulletins are much better! 12345678901234567890 ");
      EXPECT_EQ(AttrAt(1, r), Attr(11, 0));
    }
    EXPECT_EQ(S().RowText(20), std::string(80, ' '));
    EXPECT_EQ(At(20, 24, 41), "Press any key to return to the Main Menu.");
    EXPECT_EQ(AttrAt(20, 24), Attr(12, 4));
  });
  keys_.Char('q').Check([&] { EXPECT_EQ(S().RowText(24), std::string(80, ' ')); });
  RunPreview(*st_);
  EXPECT_EQ(st_->Config, before);
}

TEST_F(SetupTest, PreviewCutsTheTextToTheWindowWidth) {
  InScratchDir here;
  Prepare();
  testing::WriteBytes("EXHEADER.ANS", "");
  st_->Config.ItemX[8] = 10;
  st_->Config.ItemX[9] = 19;
  st_->Config.ItemY[8] = 4;
  st_->Config.ItemY[9] = 4;
  keys_.Check([&] {
    EXPECT_EQ(At(9, 4, 12), " Some sampl ");
    EXPECT_EQ(S().RowText(6), std::string(80, ' '));
  });
  keys_.Char(' ');
  RunPreview(*st_);
}

TEST_F(SetupTest, PreviewSendsTheTemplateUpToCtrlZAndKeepsItUnderTheMessage) {
  InScratchDir here;
  Prepare();
  st_->Config.ItemY[8] = 20;  // an upside-down window draws no text
  st_->Config.ItemY[9] = 10;
  const std::string shown = "\x1b[1;1HAB\x1b[0;33;44mCD\x1b[24;25HROW24";
  testing::WriteBytes("EXHEADER.ANS", shown + "\x1a" + "\x1b[2JEF");
  keys_.Check([&] {
    EXPECT_EQ(At(1, 1, 4), "ABCD");
    EXPECT_EQ(AttrAt(3, 1), Attr(6, 1));
    EXPECT_EQ(S().RowText(12), std::string(80, ' '));
  });
  keys_.Char(' ').Check([&] {
    EXPECT_EQ(At(25, 24, 5), "ROW24");
    EXPECT_EQ(AttrAt(25, 24), Attr(6, 1));
  });
  RunPreview(*st_);
  EXPECT_EQ(streamed_, "\x1b[0m\x1b[H" + shown);
}

// After the preview's key, a template that would hide the bulletins from
// callers is named in a box with what callers will see; a clean one shows
// nothing more.
TEST_F(SetupTest, PreviewWarnsOfATemplateThatHidesTheBulletins) {
  InScratchDir here;
  Prepare();
  testing::WriteBytes("EXHEADER.ANS", "\x1b[1;1HHeader\x1a" "SAUCE00" + std::string(121, ' '));
  DrawSetupFrame(S(), "", kMenuBackground);
  bool box_seen = false;
  keys_.Check([&] { EXPECT_EQ(At(20, 24, 41), "Press any key to return to the Main Menu."); });
  keys_.Char(' ').Check([&] {
    box_seen = true;
    EXPECT_EQ(At(4, 3, 34), "Callers may not see the bulletins:");
    const std::string row = S().RowText(4);
    EXPECT_NE(row.find("EXHEADER.ANS: a Ctrl-Z byte and a SAUCE record"), std::string::npos) << row;
  });
  keys_.Char(' ');
  RunPreview(*st_);
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(At(1, 1, 6), "Header");  // the preview is back under the box

  Prepare();
  testing::WriteBytes("EXHEADER.ANS", "\x1b[1;1HHeader");
  int waits = 0;
  keys_.Check([&] { ++waits; });
  keys_.Char(' ').Check([&] { ++waits; });
  keys_.Char(' ');
  RunPreview(*st_);
  EXPECT_EQ(waits, 1);
}

// A template that cannot be read is reported in the box and the run goes
// on: ending the program there would throw away every unsaved change.
TEST_F(SetupTest, PreviewOfSomethingUnreadableSaysSoAndGoesBack) {
  InScratchDir here;
  ASSERT_EQ(::mkfifo("PIPE.ANS", 0600), 0);
  std::filesystem::create_directory("DIR.ANS");
  for (const char* name : {"DIR.ANS", "PIPE.ANS"}) {
    Prepare();
    st_->Config.AnsiInputFile = name;
    st_->Config.SysopName = "Edited Name";
    DrawSetupFrame(S(), "", kMenuBackground);
    const auto before = S().cells();
    keys_.Check([&] {
      const std::string text = std::string("Bulletin header file: ") + name + " cannot be read (error 5).";
      EXPECT_EQ(At(11, 3, static_cast<int>(text.size())), text);
    });
    keys_.Char(' ');
    RunPreview(*st_);
    EXPECT_EQ(S().cells(), before) << name;
    EXPECT_EQ(streamed_, "");
    EXPECT_EQ(st_->Config.SysopName, "Edited Name");
  }
}

TEST_F(SetupTest, PreviewOfALargeTemplateStreamsItInPieces) {
  InScratchDir here;
  Prepare();
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "\x1b[" + std::to_string(i % 25 + 1) + ";1Hline " + std::to_string(i);
  testing::WriteBytes("EXHEADER.ANS", big + "\x1a" + std::string(10000, 'z'));
  keys_.Char(' ');
  RunPreview(*st_);
  EXPECT_EQ(streamed_, "\x1b[0m\x1b[H" + big);
}

// ---------------------------------------------------------------------------
// Choosing the file, and whole runs

TEST_F(SetupTest, NameBoxOffersTheNameAndTakesAnEdit) {
  struct Case {
    std::function<void(ProbeKeys&)> keys;
    std::string name;
  };
  const Case cases[] = {
      {[](ProbeKeys& k) { k.Enter(); }, "CONFIG.TKW"},
      {[](ProbeKeys& k) { k.Char(8).Char(8).Char(8).Text("CFG").Esc(); }, "CONFIG.TKW"},
      {[](ProbeKeys& k) { k.Ext(scan::kHome).Ext(scan::kDel).Ext(scan::kDel).Enter(); }, "NFIG.TKW"},
      {[](ProbeKeys& k) {
         for (int i = 0; i < 10; ++i) k.Char(8);
         k.Enter();
       },
       "CONFIG.TKW"},
  };
  InScratchDir here;
  for (const Case& c : cases) {
    SetConfigDefaults(&st_->Config);
    st_->Choices = DefaultChoiceTexts();
    keys_.Check([&] {
      EXPECT_EQ(At(21, 12, 25), " New configuration file? ");
      EXPECT_EQ(At(46, 12, 12), "CONFIG.TKW  ");
      EXPECT_EQ(S().At({20, 11}).ch, 0xDB);
      EXPECT_EQ(S().At({59, 13}).ch, 0xDB);
    });
    c.keys(keys_);
    EXPECT_TRUE(SelectConfigFile(*st_, "CONFIG.TKW").ok());
    EXPECT_EQ(st_->ConfigFileName, c.name);
    EXPECT_TRUE(st_->Config.CenterSubject);
    EXPECT_FALSE(st_->Config.AllowAliases);
    EXPECT_TRUE(st_->Config.ClearLineWithAnsi);
  }
  EXPECT_FALSE(testing::PathExists("CONFIG.TKW"));
}

TEST_F(SetupTest, NewConfigurationSavedAtOnceHoldsEveryDefault) {
  InScratchDir here;
  keys_.Enter().Ext(scan::kEnd).Enter();
  const SetupResult r = RunSetup(*st_, "CONFIG.TKW");
  EXPECT_EQ(r.End, SetupEnd::kSaved);
  const std::string bytes = testing::ReadBytes("CONFIG.TKW");
  ASSERT_EQ(bytes.size(), layout::kConfigRecordSize);
  ConfigRecord expected;
  SetConfigDefaults(&expected);
  expected.LastSaveDay = DayNumber(22, 12, 2026);
  EXPECT_EQ(bytes, AsString(Encoded(expected)));
  EXPECT_EQ(bytes[316], 0);
  EXPECT_EQ(bytes[317], 1);
  EXPECT_EQ(bytes[318], 1);
  EXPECT_EQ(bytes[319], 1);
  EXPECT_EQ(bytes[279], 0);
  EXPECT_FALSE(testing::PathExists("CONFIG.TKW.tmp"));
  EXPECT_EQ(S().RowText(12), std::string(80, ' '));  // cleared at the end
}

TEST_F(SetupTest, SavingAnExistingFileKeepsReservedBytesAndUntouchedFields) {
  InScratchDir here;
  ConfigRecord old;
  SetConfigDefaults(&old);
  for (std::size_t i = 0; i < old.Reserved.size(); ++i) old.Reserved[i] = static_cast<uint8_t>(i * 7 + 1);
  old.ItemFg[9] = 9;
  old.ItemBg[9] = 5;
  old.ClearLineWithAnsi = false;
  old.BbsWaitChars = "\x01";
  old.LastSaveDay = 100;
  testing::WriteBytes("OLD.TKW", AsString(Encoded(old)) + "trailing bytes are ignored");
  keys_.Check([&] { EXPECT_EQ(st_->Choices.ClearLineWithAnsi, "SPACE"); });
  keys_.Ext(scan::kEnd).Enter();
  EXPECT_EQ(RunSetup(*st_, "OLD.TKW").End, SetupEnd::kSaved);
  old.LastSaveDay = DayNumber(22, 12, 2026);
  EXPECT_EQ(testing::ReadBytes("OLD.TKW"), AsString(Encoded(old)));
}

TEST_F(SetupTest, EscOnTheMenuAfterEditingLeavesTheFileAsItWas) {
  InScratchDir here;
  ConfigRecord old;
  SetConfigDefaults(&old);
  const std::string bytes = AsString(Encoded(old));
  testing::WriteBytes("CONFIG.TKW", bytes);
  keys_.Enter().Ext(scan::kAltD).Text("Somebody").Enter();   // entry 1, edited, stored
  keys_.Ext(scan::kF10);
  keys_.Ext(scan::kDown).Ext(scan::kDown).Ext(scan::kDown).Enter();  // entry 4
  keys_.Char(8).Text("9").Enter().Ext(scan::kF10);
  keys_.Idle(20).Esc();
  EXPECT_EQ(RunSetup(*st_, "CONFIG.TKW").End, SetupEnd::kQuit);
  EXPECT_EQ(st_->Config.SysopName, "Somebody");
  EXPECT_EQ(testing::ReadBytes("CONFIG.TKW"), bytes);
}

// A configuration the door refuses opens to be mended, and says what.
TEST_F(SetupTest, AConfigurationOutsideTheSetupsRangesOpensSayingWhatToMend) {
  InScratchDir here;
  ConfigRecord old;
  SetConfigDefaults(&old);
  old.DaysToExpiration = 0;
  testing::WriteBytes("CONFIG.TKW", AsString(Encoded(old)));
  const std::string text = "Days to Expiration is 0, the setup takes 1 to 365.";
  keys_.Check([&] { EXPECT_EQ(At(2, 12, static_cast<int>(text.size())), text); });
  keys_.Char(' ').Idle(5).Esc();
  EXPECT_EQ(RunSetup(*st_, "CONFIG.TKW").End, SetupEnd::kQuit);
  EXPECT_EQ(st_->Config.DaysToExpiration, 0);
}

TEST_F(SetupTest, EscOnTheMenuOfANewConfigurationWritesNothing) {
  InScratchDir here;
  keys_.Enter().Idle(5).Esc();
  EXPECT_EQ(RunSetup(*st_, "CONFIG.TKW").End, SetupEnd::kQuit);
  EXPECT_TRUE(std::filesystem::is_empty(here.dir().path()));
}

// What the parameters screen shows is what is saved.
TEST_F(SetupTest, ChoicesShownAreTheChoicesSaved) {
  InScratchDir here;
  keys_.Enter();
  keys_.Ext(scan::kEnd).Ext(scan::kUp).Ext(scan::kUp).Ext(scan::kUp).Enter();  // entry 4
  keys_.Ext(scan::kDown).Ext(scan::kDown).Ext(scan::kDown);                   // field 4
  keys_.Text("yx").Enter();                        // aliases: YES
  keys_.Text("nay").Enter();                       // center: the y decides, YES
  keys_.Ext(scan::kAltD).Enter();                  // generate: emptied, NO
  keys_.Text("cls").Enter();                       // clear: c CLEAR, l refused, s SPACE
  keys_.Text("ansi").Check([&] {
    EXPECT_EQ(At(29, 9, 3) + At(65, 3, 3) + At(65, 5, 3) + At(65, 7, 5) + At(65, 9, 4), "YESYESNO SPACEANSI");
  });
  keys_.Ext(scan::kF10);
  keys_.Ext(scan::kEnd).Enter();
  EXPECT_EQ(RunSetup(*st_, "CONFIG.TKW").End, SetupEnd::kSaved);
  ConfigRecord saved;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), "CONFIG.TKW", &saved).ok());
  EXPECT_TRUE(saved.AllowAliases);
  EXPECT_TRUE(saved.CenterSubject);
  EXPECT_FALSE(saved.GenerateOnExit);
  EXPECT_FALSE(saved.ClearLineWithAnsi);
  EXPECT_FALSE(saved.PauseWithBbsCodes);
}

TEST_F(SetupTest, ShortOrUnreadableConfigurationStopsTheRun) {
  InScratchDir here;
  testing::WriteBytes("SHORT.TKW", std::string(1000, 'x'));
  std::filesystem::create_directory("DIR.TKW");
  ASSERT_EQ(::mkfifo("PIPE.TKW", 0600), 0);
  for (const char* name : {"SHORT.TKW", "DIR.TKW", "PIPE.TKW"}) {
    const SetupResult r = RunSetup(*st_, name);
    EXPECT_EQ(r.End, SetupEnd::kFailed) << name;
    EXPECT_NE(r.Failure.code(), 0) << name;
  }
  // A directory is said to be one, with the file that was likely meant.
  EXPECT_EQ(RunSetup(*st_, "DIR.TKW").Failure.Report(),
            "Runtime error 5: DIR.TKW: is a directory, not a configuration file (the one in it: DIR.TKW/CONFIG.TKW)");
  EXPECT_EQ(testing::ReadBytes("SHORT.TKW"), std::string(1000, 'x'));
}

TEST_F(SetupTest, FileThatCannotBeCreatedReportsAndEndsWithoutWriting) {
  InScratchDir here;
  // An empty name given on the command line stays empty through the name
  // box, and no file can be made of it.
  const std::pair<const char*, const char*> cases[] = {{"NODIR/X.TKW", "No such file or directory"},
                                                       {"", "no file name"}};
  for (const auto& [name, cause] : cases) {
    // The sysop is told before the first edit, and the key that follows
    // only takes the warning away.
    std::string warned;
    keys_.Enter().Check([&] { warned = S().RowText(11) + S().RowText(13); }).Enter().Ext(scan::kEnd).Enter();
    const SetupResult r = RunSetup(*st_, name);
    EXPECT_NE(warned.find(std::string(name) + ": "), std::string::npos) << warned;
    EXPECT_NE(warned.find("Changes made now cannot be saved."), std::string::npos) << warned;
    EXPECT_EQ(r.End, SetupEnd::kSaveRefused) << name;
    EXPECT_NE(r.Failure.code(), 0) << name;
    EXPECT_EQ(r.ConsoleLine, std::string("Error saving to file: ") + name + ": " + cause);
    EXPECT_TRUE(std::filesystem::is_empty(here.dir().path())) << name;
  }
}

TEST_F(SetupTest, DisplayFileNamedAsAnotherFileOfTheBoardIsNotSaved) {
  struct Case {
    const char* ansi;
    const char* plain;
    const char* message;
  };
  const Case cases[] = {
      {"WELCOME1.ANS", "bulletin.tkw", "Not saved: bulletin.tkw is the data file BULLETIN.TKW."},
      {"OLD.TKW", "WELCOME1.ASC", "Not saved: OLD.TKW is the configuration OLD.TKW."},
      {"EXHEADER.ANS", "WELCOME1.ASC", "Not saved: EXHEADER.ANS is the header template EXHEADER.ANS."},
      {"WELCOME1.ANS", "WELCOME1.ANS", "Not saved: WELCOME1.ANS is the ANSI display file WELCOME1.ANS."},
  };
  InScratchDir here;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ConfigRecord old;
    SetConfigDefaults(&old);
    old.AnsiOutputFile = c.ansi;
    old.AsciiOutputFile = c.plain;
    const std::string bytes = AsString(Encoded(old));
    testing::WriteBytes("OLD.TKW", bytes);
    keys_.Ext(scan::kEnd).Enter();
    keys_.Check([&] { EXPECT_EQ(At(3, 12, std::string(c.message).size()), c.message); });
    keys_.Char(' ').Idle(5).Esc();
    EXPECT_EQ(RunSetup(*st_, "OLD.TKW").End, SetupEnd::kQuit);
    EXPECT_EQ(testing::ReadBytes("OLD.TKW"), bytes);
    EXPECT_FALSE(testing::PathExists("OLD.TKW.tmp"));
  }
}

}  // namespace
}  // namespace tkw::setup
