// build/tkwsetup as a sysop runs it: on an 80 x 25 pseudo-terminal, read
// through a terminal emulator, in a fresh directory per test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/dates.h"
#include "screen/input.h"
#include "screen/scripted_keys.h"
#include "screen/widgets.h"
#include "setup/setup.h"
#include "tests/harness/pty_session.h"
#include "tests/support/program.h"

namespace tkw::ptytest {
namespace {

std::unique_ptr<PtySession> StartSetup(const ScratchDir& dir, std::vector<std::string> params, int columns = 80,
                                       int rows = 25) {
  PtyOptions options;
  options.argv = {Setup()};
  options.argv.insert(options.argv.end(), params.begin(), params.end());
  options.cwd = dir.path();
  options.columns = columns;
  options.rows = rows;
  return StartProgram(options);
}

std::string Encoded(const ConfigRecord& cfg) {
  ConfigBytes bytes{};
  EncodeConfig(cfg, bytes);
  return std::string(bytes.begin(), bytes.end());
}

ConfigRecord Defaults() {
  ConfigRecord cfg;
  SetConfigDefaults(&cfg);
  return cfg;
}

// Where the main menu's box lies, as the program lays it out.
screen::MenuLayout MainMenuBox() {
  screen::ScriptedKeys keys;
  screen::Ui ui(&keys, nullptr);
  setup::SetupState st(ui, setup::SetupPlatform(RealFileSystem()));
  setup::BuildMainMenu(st);
  return screen::LayoutMenu(st.MainMenu);
}

// The terminal as the program found it: mouse reporting off, cursor shown.
void ExpectTerminalRestored(PtySession& s) {
  EXPECT_EQ(s.MouseMode(), 0) << s.Dump();
  EXPECT_TRUE(s.CursorVisible()) << s.Dump();
}

TEST(TkwsetupProgramTest, NewConfigurationSavedAtOnceHoldsEveryDefault) {
  ScratchDir dir;
  const uint16_t before = TodayDayNumber();
  auto s = StartSetup(dir, {});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForTextAt(12, 21, " New configuration file? ")) << s->Dump();
  ASSERT_TRUE(s->WaitForTextAt(12, 46, "CONFIG.TKW  ")) << s->Dump();
  // The box may show before the bottom row has arrived: wait for it too.
  EXPECT_TRUE(s->WaitForRowText(25, "Setup 1.50")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEnter));
  ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEnd));
  ASSERT_TRUE(s->Send(key::kEnter));
  const ExitResult r = s->WaitForExit();
  EXPECT_EQ(r.code, 0) << r << s->Dump();
  ExpectTerminalRestored(*s);
  EXPECT_EQ(s->ScreenText().find("Main Menu"), std::string::npos) << s->Dump();

  const std::string bytes = dir.Read("CONFIG.TKW");
  ASSERT_EQ(bytes.size(), 1209u);
  ConfigRecord expected = Defaults();
  const uint16_t after = TodayDayNumber();
  expected.LastSaveDay = before;
  if (bytes != Encoded(expected)) expected.LastSaveDay = after;  // the run crossed midnight
  EXPECT_EQ(bytes, Encoded(expected));
}

// A locale that names no character set ("su - bbs" leaves LANG empty):
// the terminal is asked, so a UTF-8 terminal gets UTF-8 and a PC terminal
// CP437, and the boxes show on both.
TEST(TkwsetupProgramTest, WithoutACharsetInTheLocaleTheTerminalIsAsked) {
  for (const Emulation emulation : {Emulation::kUtf8, Emulation::kCp437}) {
    SCOPED_TRACE(emulation == Emulation::kUtf8 ? "UTF-8 terminal" : "CP437 terminal");
    ScratchDir dir;
    ASSERT_TRUE(dir.Write("CONFIG.TKW", Encoded(Defaults())));
    PtyOptions options;
    options.argv = {::tkw::ptytest::Setup(), "CONFIG.TKW"};
    options.cwd = dir.path();
    options.lang = "";
    options.emulation_from_lang = false;
    options.emulation = emulation;
    auto s = StartProgram(options);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
    EXPECT_TRUE(s->WaitForText("\u2588      Main Menu       \u2588")) << s->Dump();
    ASSERT_TRUE(s->Send(key::kEsc));
    EXPECT_EQ(s->WaitForExit().code, 0) << s->Dump();
  }
}

// Esc at the menu with a change not saved asks first: Esc goes back to the
// menu, N leaves the file untouched, Y saves the change. Without a change
// Esc leaves at once.
TEST(TkwsetupProgramTest, EscOnTheMenuWithChangesAsksBeforeLeaving) {
  for (const char* answer : {"n", "Y", ""}) {
    SCOPED_TRACE(std::string("answer ") + answer);
    const bool change = *answer != '\0';
    ScratchDir dir;
    ConfigRecord cfg = Defaults();
    cfg.SysopName = "Olga Original";
    cfg.LastSaveDay = 12345;
    const std::string original = Encoded(cfg);
    ASSERT_TRUE(dir.Write("CONFIG.TKW", original));
    auto s = StartSetup(dir, {"CONFIG.TKW"});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
    if (change) {
      // Change the sysop's name on its screen, keep it with F10, then leave.
      ASSERT_TRUE(s->Send(key::kEnter));
      ASSERT_TRUE(s->WaitForTextAt(7, 35, "Olga Original")) << s->Dump();
      ASSERT_TRUE(s->Send(key::Alt('d') + "Someone Else"));
      ASSERT_TRUE(s->WaitForTextAt(7, 35, "Someone Else ")) << s->Dump();
      ASSERT_TRUE(s->Send(key::kF10));
      ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
      ASSERT_TRUE(s->Send(key::kEsc));
      ASSERT_TRUE(s->WaitForText("Changes not saved.  Save them now? (Y/N, Esc: back to the menu)")) << s->Dump();
      ASSERT_TRUE(s->Send(key::kEsc));
      ASSERT_TRUE(s->WaitForTextGone("Changes not saved")) << s->Dump();
      ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
      EXPECT_EQ(dir.Read("CONFIG.TKW"), original);
      ASSERT_TRUE(s->Send(key::kEsc));
      ASSERT_TRUE(s->WaitForText("Changes not saved.")) << s->Dump();
      ASSERT_TRUE(s->Send(answer));
    } else {
      ASSERT_TRUE(s->Send(key::kEsc));
    }
    const ExitResult r = s->WaitForExit();
    EXPECT_EQ(r.code, 0) << r << s->Dump();
    ExpectTerminalRestored(*s);
    if (*answer == 'Y') {
      ConfigRecord saved;
      ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir.File("CONFIG.TKW"), &saved).ok());
      EXPECT_EQ(saved.SysopName, "Someone Else");
    } else {
      EXPECT_EQ(dir.Read("CONFIG.TKW"), original);
    }
  }
}

TEST(TkwsetupProgramTest, PreviewShowsTheSamplesAtTheConfiguredCellsInTheConfiguredColours) {
  ScratchDir dir;
  ConfigRecord cfg = Defaults();
  cfg.SysopName = "Pat Preview";
  cfg.AnsiInputFile = "HEAD.ANS";
  cfg.ItemX[1] = 5;
  cfg.ItemY[1] = 4;
  cfg.ItemFg[1] = 14;
  cfg.ItemBg[1] = 4;
  cfg.ItemX[8] = 10;
  cfg.ItemY[8] = 12;
  cfg.ItemX[9] = 30;
  cfg.ItemY[9] = 14;
  cfg.ItemFg[8] = 10;
  cfg.ItemBg[8] = 1;
  ASSERT_TRUE(dir.Write("CONFIG.TKW", Encoded(cfg)));
  // A header in yellow on blue with a CP437 corner, and data after a Ctrl-Z
  // that must not show.
  ASSERT_TRUE(dir.Write("HEAD.ANS", "\x1b[1;33;44m\xC9\xCD HEADER \xCD\xBB\x1b[0m\r\n\x1a\x1b[10;1HHIDDEN"));
  auto s = StartSetup(dir, {"CONFIG.TKW"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Preview Bulletin")) << s->Dump();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(s->Send(key::kDown));
  ASSERT_TRUE(s->Send(key::kEnter));
  ASSERT_TRUE(s->WaitForTextAt(24, 20, "Press any key to return to the Main Menu.")) << s->Dump();

  EXPECT_EQ(s->RowText(1, 1, 13), "\u2554\u2550 HEADER \u2550\u2557 ") << s->Dump();
  EXPECT_EQ(s->CellAt(1, 4).fg, 14);
  EXPECT_EQ(s->CellAt(1, 4).bg, 1);
  EXPECT_EQ(s->ScreenText().find("HIDDEN"), std::string::npos) << s->Dump();
  EXPECT_EQ(s->ScreenText().find("Save Configuration"), std::string::npos) << s->Dump();

  EXPECT_EQ(s->RowText(4, 5, 11), "Pat Preview");
  EXPECT_EQ(s->CellAt(4, 5).fg, 14);
  EXPECT_EQ(s->CellAt(4, 5).bg, 4);
  EXPECT_EQ(s->RowText(3, 8, 26), "All users of this cool BBS");
  EXPECT_EQ(s->CellAt(3, 8).fg, 15);
  EXPECT_EQ(s->CellAt(3, 8).bg, 2);
  EXPECT_EQ(s->RowText(5, 13, 29), "A Sample Bulletin by Quillfen");
  EXPECT_EQ(s->CellAt(5, 13).bg, 1);
  EXPECT_EQ(s->RowText(2, 70, 8), "10/10/91");
  EXPECT_EQ(s->RowText(3, 70, 8), "10/10/94");
  EXPECT_EQ(s->RowText(5, 70, 6), "1 of 8");
  EXPECT_EQ(s->RowText(21, 3, 25), " <ENTER>=Next <S> Aborts ");
  for (int row = 12; row <= 14; ++row) {
    EXPECT_EQ(s->RowText(row, 10, 22), "Some sample text. I'm ") << s->Dump();
    EXPECT_EQ(s->CellAt(row, 10).fg, 10);
    EXPECT_EQ(s->CellAt(row, 10).bg, 1);
    EXPECT_NE(s->CellAt(row, 31).bg, 1);
  }
  EXPECT_EQ(s->RowText(11, 10, 4), "    ");
  EXPECT_EQ(s->CellAt(24, 20).fg, 12);
  EXPECT_EQ(s->CellAt(24, 20).bg, 4);

  // The Ctrl-Z that hid "HIDDEN" would hide every bulletin from callers as
  // well: after the preview's key a box says so, and the next key goes back.
  ASSERT_TRUE(s->Send(" "));
  ASSERT_TRUE(s->WaitForText("Callers may not see the bulletins:")) << s->Dump();
  EXPECT_NE(s->ScreenText().find("HEAD.ANS: a Ctrl-Z byte at offset 28"), std::string::npos) << s->Dump();
  ASSERT_TRUE(s->Send(" "));
  ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
  ASSERT_TRUE(s->WaitForTextGone("HEADER")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEsc));
  EXPECT_EQ(s->WaitForExit().code, 0) << s->Dump();
  ConfigRecord after;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir.File("CONFIG.TKW"), &after).ok());
  EXPECT_EQ(after, cfg);
}

// The letters wander for a good many steps; at every screen the emulator
// shows, the menu box and row 25 are exactly as the menu drew them.
TEST(TkwsetupProgramTest, TheAnimationNeverWritesIntoTheMenuBox) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("CONFIG.TKW", Encoded(Defaults())));
  auto s = StartSetup(dir, {"CONFIG.TKW"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  const screen::MenuLayout box = MainMenuBox();
  // The first screen may come in more than one read: the snapshot waits
  // until the box's last corner and the bottom row have been drawn.
  ASSERT_TRUE(s->WaitFor([&](const VirtualScreen& v) {
    return v.CellAt(box.box.Bottom, box.box.Right).text != " " &&
           v.Row(25).find("to Quit") != std::string::npos;
  })) << s->Dump();
  std::vector<std::string> box_rows;
  for (int r = box.box.Top; r <= box.box.Bottom; ++r) box_rows.push_back(s->RowText(r, box.box.Left, box.box.Right - box.box.Left + 1));
  const std::string row25 = s->ScreenRow(25);
  std::vector<std::pair<int, int>> box_colours;
  for (int r = box.box.Top; r <= box.box.Bottom; ++r) {
    for (int c = box.box.Left; c <= box.box.Right; ++c) box_colours.push_back({s->CellAt(r, c).fg, s->CellAt(r, c).bg});
  }

  std::set<std::pair<int, int>> seen;  // where a wandering T was seen
  int violations = 0;
  std::string first_violation;
  const bool wandered = s->WaitFor([&](const VirtualScreen& v) {
    for (int r = box.box.Top; r <= box.box.Bottom; ++r) {
      if (v.RowText(r, box.box.Left, box.box.Right - box.box.Left + 1) != box_rows[static_cast<std::size_t>(r - box.box.Top)]) {
        if (violations++ == 0) first_violation = v.Dump();
      }
      for (int c = box.box.Left; c <= box.box.Right; ++c) {
        const Cell cell = v.CellAt(r, c);
        const auto& want = box_colours[static_cast<std::size_t>((r - box.box.Top) * (box.box.Right - box.box.Left + 1) + (c - box.box.Left))];
        if (cell.fg != want.first || cell.bg != want.second) {
          if (violations++ == 0) first_violation = v.Dump();
        }
      }
    }
    if (v.Row(25) != row25 && violations++ == 0) first_violation = v.Dump();
    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= 78; ++c) {
        const Cell cell = v.CellAt(r, c);
        if (cell.text == "T" && cell.fg == 15 && cell.bg == 3 && v.CellAt(r, c + 1).text == "K") {
          seen.insert({r, c});
        }
      }
    }
    return seen.size() >= 40;
  });
  EXPECT_TRUE(wandered) << seen.size() << " positions seen\n" << s->Dump();
  EXPECT_EQ(violations, 0) << first_violation;

  ASSERT_TRUE(s->Send(key::kEsc));
  EXPECT_EQ(s->WaitForExit().code, 0) << s->Dump();
}

TEST(TkwsetupProgramTest, MouseMovesTheBarAndChooses) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("CONFIG.TKW", Encoded(Defaults())));
  auto s = StartSetup(dir, {"CONFIG.TKW"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  ASSERT_TRUE(s->WaitFor([](const VirtualScreen& v) { return v.MouseMode() != 0; })) << s->Dump();
  ASSERT_TRUE(s->Send(key::MouseMove(40, 10)));
  ASSERT_TRUE(s->Send(key::MouseMove(40, 11)));
  ASSERT_TRUE(s->Send(key::MousePress(0, 40, 11)));
  ASSERT_TRUE(s->WaitForRowText(1, "Filenames and Paths")) << s->Dump();
  ASSERT_TRUE(s->Send(key::MousePress(2, 40, 11)));  // the right button is Esc
  ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEsc));
  EXPECT_EQ(s->WaitForExit().code, 0) << s->Dump();
}

TEST(TkwsetupProgramTest, AFileThatCannotBeCreatedIsReported) {
  ScratchDir dir;
  auto s = StartSetup(dir, {"X.TKW"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForTextAt(12, 46, "X.TKW ")) << s->Dump();
  // The name box takes a directory that does not exist.
  ASSERT_TRUE(s->Send(std::string(5, '\b') + "NODIR/X.TKW"));
  ASSERT_TRUE(s->WaitForTextAt(12, 46, "NODIR/X.TKW ")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEnter));
  // Told before the first edit; a key takes the warning away.
  ASSERT_TRUE(s->WaitForText("NODIR/X.TKW: cannot be created: No such file or directory")) << s->Dump();
  ASSERT_TRUE(s->WaitForText("Changes made now cannot be saved.  Press a key.")) << s->Dump();
  ASSERT_TRUE(s->Send(" "));
  ASSERT_TRUE(s->WaitForText("Save Configuration")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEnd));
  ASSERT_TRUE(s->Send(key::kEnter));
  const ExitResult r = s->WaitForExit();
  // The edits are lost, and the exit code says so: path not found (3).
  EXPECT_EQ(r.code, 3) << r << s->Dump();
  EXPECT_TRUE(s->WaitForRowText(1, "Error saving to file: NODIR/X.TKW: No such file or directory")) << s->Dump();
  ExpectTerminalRestored(*s);
}

// Named with a path, the setup works in the file's directory: the preview
// finds the template the door would find there, and the save goes beside it.
TEST(TkwsetupProgramTest, APathIsWorkedInItsDirectory) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("Board").c_str(), 0755), 0);
  ConfigRecord cfg = Defaults();
  cfg.SysopName = "Pat Path";
  cfg.AnsiInputFile = "HEAD.ANS";
  cfg.LastSaveDay = 1;
  ASSERT_TRUE(dir.Write("Board/CONFIG.TKW", Encoded(cfg)));
  ASSERT_TRUE(dir.Write("Board/HEAD.ANS", "\x1b[1;33;44m BOARD HEADER \x1b[0m\r\n"));
  // The directory's letter case as DOS would take it; the absolute path.
  auto s = StartSetup(dir, {dir.File("BOARD/CONFIG.TKW")});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Preview Bulletin")) << s->Dump();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(s->Send(key::kDown));
  ASSERT_TRUE(s->Send(key::kEnter));
  ASSERT_TRUE(s->WaitForTextAt(24, 20, "Press any key to return to the Main Menu.")) << s->Dump();
  EXPECT_EQ(s->RowText(1, 1, 14), " BOARD HEADER ") << s->Dump();
  ASSERT_TRUE(s->Send(" "));
  ASSERT_TRUE(s->WaitForText("Main Menu")) << s->Dump();
  ASSERT_TRUE(s->Send(key::kEnd));
  ASSERT_TRUE(s->Send(key::kEnter));
  const ExitResult r = s->WaitForExit();
  EXPECT_EQ(r.code, 0) << r << s->Dump();
  ConfigRecord after;
  ASSERT_TRUE(ReadConfigFile(RealFileSystem(), dir.File("Board/CONFIG.TKW"), &after).ok());
  EXPECT_EQ(after.SysopName, "Pat Path");
  EXPECT_NE(after.LastSaveDay, 1);
  // Nothing beside the board directory, nothing more in it.
  EXPECT_EQ(dir.Read("CONFIG.TKW"), "");
  EXPECT_EQ(dir.Read("BOARD"), "");
  std::set<std::string> in_board;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("Board"))) {
    in_board.insert(entry.path().filename().string());
  }
  // Beside the saved file, the one it replaced, byte for byte.
  EXPECT_EQ(in_board, (std::set<std::string>{"CONFIG.TKW", "CONFIG.TKW.bak", "HEAD.ANS"}));
  EXPECT_EQ(dir.Read("Board/CONFIG.TKW.bak"), Encoded(cfg));

  // A new configuration by a relative path: the box offers the file's own
  // name, and the defaults are saved in that directory.
  auto fresh = StartSetup(dir, {"Board/NODE2.TKW"});
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(fresh->WaitForTextAt(12, 46, "NODE2.TKW   ")) << fresh->Dump();
  ASSERT_TRUE(fresh->Send(key::kEnter));
  ASSERT_TRUE(fresh->WaitForText("Save Configuration")) << fresh->Dump();
  ASSERT_TRUE(fresh->Send(key::kEnd));
  ASSERT_TRUE(fresh->Send(key::kEnter));
  EXPECT_EQ(fresh->WaitForExit().code, 0) << fresh->Dump();
  EXPECT_EQ(dir.Read("Board/NODE2.TKW").size(), 1209u);
  EXPECT_EQ(dir.Read("NODE2.TKW"), "");
}

// A name the 12-character cut would change, or a directory that cannot be
// entered: one line, code 1, the terminal never touched, nothing written.
TEST(TkwsetupProgramTest, AParameterThatCannotBeUsedIsRefusedInOneLine) {
  const struct {
    const char* param;
    const char* message;
  } cases[] = {
      {"LONGCONFIG.TKW", "tkwsetup: LONGCONFIG.TKW: a configuration file name has at most 12 characters"},
      {"sub/LONGCONFIG.TKW", "tkwsetup: LONGCONFIG.TKW: a configuration file name has at most 12 characters"},
      {"NODIR/X.TKW", "tkwsetup: NODIR/: cannot work in this directory: No such file or directory"},
      {"sub/", "tkwsetup: sub/: names a directory, not a configuration file"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    auto s = StartSetup(dir, {c.param});
    ASSERT_TRUE(s);
    const ExitResult r = s->WaitForExit();
    EXPECT_EQ(r.code, 64) << c.param << " " << r;  // the command line cannot be used
    EXPECT_TRUE(s->WaitForText(c.message)) << s->Dump();
    EXPECT_EQ(s->Output().find('\x1b'), std::string::npos) << c.param;  // no mode, colour or cursor change
    EXPECT_EQ(s->ScreenRow(2), "") << s->Dump();  // one line
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("sub"))) << c.param;
  }
}

TEST(TkwsetupProgramTest, AShortConfigurationEndsWithTheErrorReport) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("CONFIG.TKW", std::string(1000, 'x')));
  auto s = StartSetup(dir, {});
  ASSERT_TRUE(s);
  const ExitResult r = s->WaitForExit();
  EXPECT_EQ(r.code, 100) << r << s->Dump();
  EXPECT_TRUE(s->WaitForText("CONFIG.TKW")) << s->Dump();
  ExpectTerminalRestored(*s);
  EXPECT_EQ(dir.Read("CONFIG.TKW"), std::string(1000, 'x'));
}

TEST(TkwsetupProgramTest, ATooSmallTerminalGetsAMessageAndIsLeftAlone) {
  ScratchDir dir;
  auto s = StartSetup(dir, {}, 64, 20);
  ASSERT_TRUE(s);
  const ExitResult r = s->WaitForExit();
  EXPECT_NE(r.code, 0) << r;
  EXPECT_TRUE(s->WaitForText("80 x 25")) << s->Dump();
  EXPECT_EQ(s->Output().find('\x1b'), std::string::npos);  // no mode, colour or cursor change
  EXPECT_EQ(dir.Read("CONFIG.TKW"), "");
}

TEST(TkwsetupProgramTest, ASignalRestoresTheTerminal) {
  ScratchDir dir;
  auto s = StartSetup(dir, {});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("New configuration file?")) << s->Dump();
  ASSERT_TRUE(s->WaitFor([](const VirtualScreen& v) { return v.MouseMode() != 0; })) << s->Dump();
  s->Kill(SIGTERM);
  const ExitResult r = s->WaitForExit();
  EXPECT_TRUE(r.exited()) << r;
  ExpectTerminalRestored(*s);
  EXPECT_EQ(dir.Read("CONFIG.TKW"), "");
}

}  // namespace
}  // namespace tkw::ptytest
