#include "screen/form.h"

#include <gtest/gtest.h>

#include <array>

#include "screen/widgets.h"
#include "tests/support/ui_fixture.h"

namespace tkw::screen {
namespace {

using testing::AttrIs;
using testing::TextAt;
using testing::UiFixture;
namespace scan = term::scan;

constexpr uint8_t kInactive = Attr(0, 3);
constexpr uint8_t kActive = Attr(15, 1);
constexpr uint8_t kBackground = Attr(1, 7);

// Values like those of the bulletin parameters screen.
struct Params {
  uint16_t per_user = 3;
  uint16_t total = 50;
  uint16_t days = 14;
  std::string aliases = "NO";
  std::string center = "YES";
  std::string generate = "NO";
  std::string clear = "CLEAR";
  std::string pause = "BBS";
  std::string wait;
  std::string pre;
  std::string prompt = "Press ENTER";
};

struct ParamsForm : UiFixture {
  Params p;
  Form form;
  std::vector<std::string> log;  // "enter N" / "leave N" in order

  ParamsForm() {
    screen().Fill({1, 1, 80, 25}, ' ', kBackground);
    form.Add({{29, 3}, "###", FieldValue::Word(&p.per_user, 1, 200), "Number of active bulletins allowed per user."});
    form.Add({{29, 5}, "###", FieldValue::Word(&p.total, 1, 999),
              "Total number of bulletins allowed to be active at one time."});
    form.Add({{29, 7}, "###", FieldValue::Word(&p.days, 1, 365)});
    form.Add({{29, 9}, "!!!", FieldValue::Text(&p.aliases, 3),
              "Allow users to post bulletins with an alias? (YES or NO)"});
    form.Add({{65, 3}, "!!!", FieldValue::Text(&p.center, 3)});
    form.Add({{65, 5}, "!!!", FieldValue::Text(&p.generate, 3)});
    form.Add({{65, 7}, "!!!!!", FieldValue::Text(&p.clear, 5)});
    form.Add({{65, 9}, "!!!!", FieldValue::Text(&p.pause, 4)});
    form.Add({{29, 13}, std::string(40, '!'), FieldValue::Text(&p.wait, 40)});
    form.Add({{29, 15}, std::string(40, '!'), FieldValue::Text(&p.pre, 40)});
    form.Add({{6, 20}, std::string(70, '*'), FieldValue::Text(&p.prompt, 70)});
    form.SetOnEnter([this](int n) { log.push_back("enter " + std::to_string(n)); });
    form.SetOnLeave([this](int n) { log.push_back("leave " + std::to_string(n)); });
  }
  FormEnd Run(int first = 1) { return RunForm(ui, form, first); }
  // The field that was active when key i was asked for (drawn in the
  // active colours); 0 when none.
  int ActiveAt(size_t shot) const {
    for (int n = 1; n <= form.field_count(); ++n) {
      const FormField* f = form.field(n);
      if (keys.Shot(shot).At(f->at).attr == kActive) return n;
    }
    return 0;
  }
};

TEST(FormTest, StartDrawsFieldsActivatesFirstAndShowsItsHelp) {
  ParamsForm t;
  t.keys.Esc();
  EXPECT_EQ(t.Run(), FormEnd::kEsc);
  const SavedScreen& s = t.keys.Shot(0);
  EXPECT_EQ(TextAt(s, 29, 3, 3), "3  ");
  EXPECT_TRUE(AttrIs(s, 29, 3, 3, kActive));
  EXPECT_EQ(TextAt(s, 29, 5, 3), "50 ");
  EXPECT_TRUE(AttrIs(s, 29, 5, 3, kInactive));
  EXPECT_EQ(TextAt(s, 65, 7, 5), "CLEAR");
  EXPECT_TRUE(AttrIs(s, 6, 20, 70, kInactive));
  // Help centred: 44 characters start at column 41 - 22.
  const std::string help = "Number of active bulletins allowed per user.";
  EXPECT_EQ(TextAt(s, 19, 24, 44), help);
  EXPECT_TRUE(AttrIs(s, 19, 24, 44, Attr(15, 1)));
  EXPECT_EQ(s.At({18, 24}).attr, kBackground);
  EXPECT_EQ(t.log, (std::vector<std::string>{"enter 1"}));
  // Cursor right after the text; insert mode.
  EXPECT_EQ(t.screen().cursor_column(), 30);
}

TEST(FormTest, OutOfRangeShowsMessageKeepsTextAndEscAtItRestoresStoredValue) {
  ParamsForm t;
  // Alt-D empties (stores 0); 2, 5, 0 fills the field, which leaves it as
  // with Enter: the check fails and the message waits for a key.
  t.keys.Ext(scan::kAltD).Text("250").Char('x').Ext(scan::kAltD).Text("250").Esc();
  t.keys.Char(8).Char('7').Ext(scan::kF10);
  EXPECT_EQ(t.Run(), FormEnd::kF10);
  const std::string msg = "Error value must be in the range 1 to 200 - press any key & correct";
  ASSERT_EQ(msg, RangeMessage(1, 200));
  // Shot 4 is the wait at the message after the first 250.
  const SavedScreen& at_msg = t.keys.Shot(4);
  const int col = CenteredColumn(msg.size());
  EXPECT_EQ(col, 8);
  EXPECT_EQ(TextAt(at_msg, col, 24, static_cast<int>(msg.size())), msg);
  EXPECT_TRUE(AttrIs(at_msg, col, 24, static_cast<int>(msg.size()), Attr(15, 1)));
  // Another key: the field keeps 250 for correction, row 24 shows the help again.
  const SavedScreen& after = t.keys.Shot(5);
  EXPECT_EQ(TextAt(after, 29, 3, 3), "250");
  EXPECT_EQ(TextAt(after, 19, 24, 10), "Number of ");
  EXPECT_EQ(t.ActiveAt(5), 1);
  // Esc at the second message brings back the stored value, which Alt-D made 0.
  EXPECT_EQ(TextAt(t.keys.Shot(10), 29, 3, 3), "0  ");
  EXPECT_EQ(t.p.per_user, 7);
}

TEST(FormTest, EscAtMessageAfterEditRestoresPreviousValue) {
  ParamsForm t;
  t.keys.Ext(scan::kHome).Ext(scan::kDel).Text("250").Esc().Ext(scan::kF10);
  // Home, Del empties "3"; 250 fills and fails; Esc at the message restores "3".
  EXPECT_EQ(t.Run(), FormEnd::kF10);
  EXPECT_EQ(TextAt(t.keys.Shot(6), 29, 3, 3), "3  ");
  EXPECT_EQ(t.p.per_user, 3);

  ParamsForm mouse;  // the right button at the message is Esc too
  mouse.keys.Text("99").Mouse(term::MouseAction::kPress, 2, 1, 1).Ext(scan::kF10);
  EXPECT_EQ(mouse.Run(), FormEnd::kF10);
  EXPECT_EQ(TextAt(mouse.keys.Shot(3), 29, 3, 3), "3  ");
  EXPECT_EQ(mouse.p.per_user, 3);
}

TEST(FormTest, NotANumberMessage) {
  ParamsForm t;
  t.keys.Ext(scan::kDown).Ext(scan::kAltD).Text("1-").Enter().Char(' ').Esc();
  EXPECT_EQ(t.Run(), FormEnd::kEsc);
  const std::string msg = kInvalidNumberMessage;
  const SavedScreen& at = t.keys.Shot(5);
  EXPECT_EQ(TextAt(at, CenteredColumn(msg.size()), 24, static_cast<int>(msg.size())), msg);
  // Nothing of the longer help line shows around the message.
  EXPECT_EQ(at.At({CenteredColumn(msg.size()) - 1, 24}).attr, kBackground);
  EXPECT_EQ(t.ActiveAt(6), 2);
}

TEST(FormTest, NumberCheckTable) {
  struct Case {
    const char* text;
    long lo, hi;
    NumberCheck want;
    long value;
  };
  const Case cases[] = {
      {"1", 1, 200, NumberCheck::kOk, 1},           {"200", 1, 200, NumberCheck::kOk, 200},
      {"201", 1, 200, NumberCheck::kOutOfRange, 201}, {"0", 1, 200, NumberCheck::kOutOfRange, 0},
      {"", 0, 15, NumberCheck::kOk, 0},             {"", 1, 200, NumberCheck::kOutOfRange, 0},
      {"-5", 0, 15, NumberCheck::kOutOfRange, -5},  {"-", 0, 15, NumberCheck::kNotANumber, 0},
      {"1.5", 0, 15, NumberCheck::kNotANumber, 0},  {"1E2", 0, 999, NumberCheck::kNotANumber, 0},
      {"1-2", 0, 99, NumberCheck::kNotANumber, 0},
      {"99999999999999999999999999", 0, 65535, NumberCheck::kOutOfRange, 0},
  };
  for (const Case& c : cases) {
    long value = 0;
    EXPECT_EQ(CheckNumber(c.text, c.lo, c.hi, &value), c.want) << c.text;
    if (c.want == NumberCheck::kOk || (c.want == NumberCheck::kOutOfRange && c.value != 0)) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(FormTest, FourthDigitRefusedThirdDigitMovesOn) {
  ParamsForm t;
  t.p.total = 100;
  t.keys.Ext(scan::kDown).Char('5').Ext(scan::kUp).Ext(scan::kAltD).Text("100").Ext(scan::kF10);
  EXPECT_EQ(t.Run(), FormEnd::kF10);
  EXPECT_EQ(TextAt(t.keys.Shot(2), 29, 5, 3), "100");  // the 5 was refused
  EXPECT_EQ(t.ActiveAt(2), 2);
  EXPECT_EQ(t.ActiveAt(7), 2);  // typing the third digit moved on
  EXPECT_EQ(t.p.per_user, 100);
  EXPECT_EQ(t.p.total, 100);
}

TEST(FormTest, UpperCasePictureAndFillingMovesOn) {
  ParamsForm t;
  t.keys.Ext(scan::kCtrlLeft).Ext(scan::kUp).Ext(scan::kUp).Ext(scan::kUp).Ext(scan::kUp).Ext(scan::kUp);
  t.keys.Ext(scan::kUp).Ext(scan::kUp);  // from 1 back to 11 and up to 4
  t.keys.Ext(scan::kAltD).Text("yes").Esc();
  EXPECT_EQ(t.Run(), FormEnd::kEsc);
  EXPECT_EQ(t.ActiveAt(8), 4);
  EXPECT_EQ(TextAt(t.keys.LastShot(), 29, 9, 3), "YES");
  EXPECT_EQ(t.ActiveAt(t.keys.shot_count() - 1), 5);
  // YES was stored when the field was left.
  EXPECT_EQ(t.p.aliases, "YES");
}

// A path field shows fewer characters than its record holds: typing past
// its end is refused whole (the routine says so), never taken cut, and the
// field no longer passes on when full. A field as wide as its value fills
// and moves on as before.
TEST(FormTest, TextLongerThanANarrowFieldIsRefusedWhole) {
  struct Case {
    std::string typed;
    std::string stored;
    std::vector<int> overflows;
  };
  const Case cases[] = {
      {"/a/b/c/d/e", "/A/B/C/D/E", {}},                   // exactly ten: a path like any other
      {"/a/b/c/d/ef", "", {1}},  // eleven: refused, nothing cut taken
      // What is typed after the refusal starts the field afresh.
      {"/srv/bbs/drop/node1", "OP/NODE1", {1}},
  };
  for (const Case& c : cases) {
    UiFixture t;
    std::string path;
    std::string name = "AB";
    Form form;
    // As the setup's path fields: a longer path shown unchanged stays whole.
    form.Add({{10, 5}, std::string(10, '!'),
                  FieldValue::Text([&] { return path; },
                                   [&](const std::string& text) {
                                     if (path.size() > 10 && path.compare(0, 10, text) == 0) return;
                                     path = text;
                                   },
                                   64)});
    form.Add({{10, 7}, "!!", FieldValue::Text(&name, 2)});
    std::vector<int> overflows;
    form.SetOnOverflow([&](int n) { overflows.push_back(n); });
    t.keys.Ext(scan::kAltD).Text(c.typed).Ext(scan::kDown).Ext(scan::kAltD).Text("xy").Ext(scan::kF10);
    EXPECT_EQ(RunForm(t.ui, form, 1), FormEnd::kF10) << c.typed;
    EXPECT_EQ(overflows, c.overflows) << c.typed;
    EXPECT_EQ(path, c.stored) << c.typed;
    EXPECT_EQ(name, "XY") << c.typed;
    // Field 2 filled and passed on to field 1.
    EXPECT_EQ(t.keys.LastShot().At({10, 5}).attr, kActive) << c.typed;
  }
}

TEST(FormTest, NeighboursWrapBothWays) {
  struct Case {
    std::vector<uint8_t> keys;
    int want;
  };
  const Case cases[] = {
      {{scan::kUp}, 11},
      {{scan::kShiftTab}, 11},
      {{scan::kCtrlLeft}, 11},
      {{scan::kDown}, 2},
      {{scan::kCtrlRight}, 2},
      {{scan::kUp, scan::kDown}, 1},
      {{scan::kUp, scan::kCtrlRight}, 1},
  };
  for (const Case& c : cases) {
    ParamsForm t;
    for (uint8_t k : c.keys) t.keys.Ext(k);
    t.keys.Esc();
    t.Run();
    EXPECT_EQ(t.ActiveAt(c.keys.size()), c.want) << c.keys.size() << " " << int(c.keys[0]);
  }
  ParamsForm enter;
  enter.keys.Ext(scan::kUp).Enter().Esc();
  enter.Run();
  EXPECT_EQ(enter.ActiveAt(2), 1);
  EXPECT_EQ(enter.log, (std::vector<std::string>{"enter 1", "leave 1", "enter 11", "leave 11", "enter 1"}));
}

TEST(FormTest, EscKeepsStoredValuesOnly) {
  {
    ParamsForm t;  // changed but not left: old value stays
    t.keys.Char('0').Esc();
    EXPECT_EQ(t.Run(), FormEnd::kEsc);
    EXPECT_EQ(t.p.per_user, 3);
  }
  {
    ParamsForm t;  // Enter first stores, then Esc keeps it
    t.keys.Char('0').Enter().Esc();
    EXPECT_EQ(t.Run(), FormEnd::kEsc);
    EXPECT_EQ(t.p.per_user, 30);
  }
}

TEST(FormTest, EraseAllAnsweredNoThenYes) {
  UiFixture t;
  t.screen().Fill({1, 1, 80, 25}, ' ', kBackground);
  std::array<std::string, 9> lines;
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = "line " + std::to_string(i + 1);
  uint16_t number = 7;
  Form form;
  const int rows[9] = {7, 8, 9, 13, 14, 15, 19, 20, 21};
  for (int k = 1; k <= 9; ++k) {
    form.Add({{6, rows[k - 1]}, std::string(70, '*'), FieldValue::Text(&lines[k - 1], 70)});
  }
  form.Add({{6, 23}, "###", FieldValue::Word(&number, 1, 200)});
  t.keys.Ext(scan::kDown).Ext(scan::kAltE).Char('n').Ext(scan::kAltE).Char('Y').Esc();
  EXPECT_EQ(RunForm(t.ui, form), FormEnd::kEsc);
  const std::string prompt = kEraseAllPrompt;
  const int col = CenteredColumn(prompt.size());
  EXPECT_EQ(TextAt(t.keys.Shot(2), col, 24, static_cast<int>(prompt.size())), prompt);
  EXPECT_TRUE(AttrIs(t.keys.Shot(2), col, 24, static_cast<int>(prompt.size()), Attr(15, 1)));
  // N: nothing changed, row 24 put back, field 2 still active.
  EXPECT_EQ(TextAt(t.keys.Shot(3), 6, 8, 6), "line 2");
  EXPECT_EQ(t.keys.Shot(3).At({col, 24}).attr, kBackground);
  EXPECT_EQ(t.keys.Shot(3).At({6, 8}).attr, kActive);
  // Y: every line empty at once, the number 0 without a range check, field 1 active.
  for (const std::string& line : lines) EXPECT_EQ(line, "");
  EXPECT_EQ(number, 0);
  const SavedScreen& after = t.keys.Shot(5);
  EXPECT_EQ(TextAt(after, 6, 21, 70), std::string(70, ' '));
  EXPECT_EQ(after.At({6, 7}).attr, kActive);
  EXPECT_EQ(after.At({6, 8}).attr, kInactive);
  EXPECT_EQ(after.At({col, 24}).attr, kBackground);
}

TEST(FormTest, EditingKeysAndOverwriteMode) {
  ParamsForm t;
  t.p.prompt = "abcdef";
  t.keys.Ext(scan::kUp);  // field 11
  t.keys.Ext(scan::kHome).Ext(scan::kDel).Ext(scan::kRight).Char(8);  // "cdef", cursor 0
  t.keys.Ext(scan::kIns).Text("XY").Ext(scan::kEnd).Char('!').Ext(scan::kLeft).Ext(scan::kLeft).Char('Z');
  t.keys.Ext(scan::kF10);
  EXPECT_EQ(t.Run(), FormEnd::kF10);
  EXPECT_EQ(t.p.prompt, "XYeZ!");
}

TEST(FormTest, PictureFiltersAndTypedControlBytes) {
  struct Case {
    std::string picture;
    std::string typed;
    std::string want;
  };
  const Case cases[] = {
      {"#####", "1aE-.", "1E-."},
      {"!!!!!", "ab1\x01z", "AB1\x01Z"},
      {"*****", "ab\x02\x7f\xc4", "ab\x02"},  // 127 and up are not typed characters
  };
  for (const Case& c : cases) {
    UiFixture t;
    std::string value;
    Form form;
    form.Add({{1, 1}, c.picture, FieldValue::Text(&value, c.picture.size())});
    t.keys.Text(c.typed).Ext(scan::kF10);
    EXPECT_EQ(RunForm(t.ui, form), FormEnd::kF10);
    EXPECT_EQ(value, c.want) << c.picture;
  }
}

TEST(FormTest, AltDStoresZeroAndEmptyPassesRangeFromZero) {
  UiFixture t;
  uint8_t fg = 12, bg = 5;
  Form form;
  form.Add({{13, 7}, "##", FieldValue::Byte(&fg, 0, 15)});
  form.Add({{16, 7}, "##", FieldValue::Byte(&bg, 0, 7)});
  t.keys.Ext(scan::kAltD).Enter().Char('8').Enter().Ext(scan::kAltD).Char('3').Ext(scan::kF10);
  EXPECT_EQ(RunForm(t.ui, form), FormEnd::kF10);
  EXPECT_EQ(fg, 0);
  EXPECT_EQ(bg, 3);
  // "58" in a 0..7 field: its message.
  const std::string msg = "Error value must be in the range 0 to 7 - press any key & correct";
  EXPECT_EQ(TextAt(t.keys.Shot(3), CenteredColumn(msg.size()), 24, static_cast<int>(msg.size())), msg);
}

// The filenames screen's help boxes: on-enter saves the screen and draws a
// box, on-leave puts rows 14 to 23 back.
TEST(FormTest, OnEnterBoxesAndOnLeaveRestore) {
  UiFixture t;
  Screen& s = t.screen();
  s.Fill({1, 1, 80, 25}, ' ', kBackground);
  std::array<std::string, 5> names = {"BULLETIN.TKW", "EXHEADER.ANS", "WELCOME1.ANS", "WELCOME1.ASC", "DOOR.SYS"};
  Form form;
  const int rows[5] = {5, 7, 9, 11, 13};
  for (int k = 1; k <= 5; ++k) {
    form.Add({{40, rows[k - 1]}, std::string(k == 1 ? 12 : 40, '!'), FieldValue::Text(&names[k - 1], 40)});
  }
  SavedScreen saved;
  // Every field saves on entry, so leaving field 1 puts back rows it saved.
  form.SetOnEnter([&](int n) {
    saved = s.Save();
    if (n != 2 && n != 3 && n != 5) return;
    s.Box({5, 16, 76, 22}, BoxStyle::kSolid, {14, 3}, true);
    s.WriteAt({7, 17}, {15, 3}, n == 2 ? "input help" : n == 3 ? "output help" : "drop help");
  });
  form.SetOnLeave([&](int) { s.RestoreRows(saved, 14, 23); });
  t.keys.Enter().Enter().Enter().Esc();
  RunForm(t.ui, form);
  EXPECT_EQ(t.keys.Shot(0).At({5, 16}).attr, kBackground);
  EXPECT_EQ(TextAt(t.keys.Shot(1), 7, 17, 10), "input help");
  EXPECT_EQ(t.keys.Shot(1).At({5, 16}).ch, 0xDB);
  EXPECT_EQ(t.keys.Shot(1).At({6, 16}).ch, 0xDF);
  EXPECT_EQ(t.keys.Shot(1).At({6, 22}).ch, 0xDC);
  EXPECT_EQ(t.keys.Shot(1).At({6, 16}).attr, Attr(14, 3));
  EXPECT_EQ(TextAt(t.keys.Shot(2), 7, 17, 11), "output help");
  // Field 4: the box is gone, the rows are the background again.
  EXPECT_EQ(t.keys.Shot(3).At({5, 16}).attr, kBackground);
  EXPECT_EQ(TextAt(t.keys.Shot(3), 7, 17, 11), std::string(11, ' '));
}

TEST(FormTest, MouseMovesButtonsAndClosedInput) {
  ParamsForm t;
  using term::MouseAction;
  t.keys.Mouse(MouseAction::kMove, 3, 10, 10);  // first report: only the position
  t.keys.Mouse(MouseAction::kMove, 3, 10, 11);  // down: field 2
  t.keys.Mouse(MouseAction::kMove, 3, 11, 11);  // right: field 3
  t.keys.Mouse(MouseAction::kMove, 3, 11, 10);  // up: field 2
  t.keys.Mouse(MouseAction::kPress, 0, 11, 10);  // left button: Enter, field 3
  t.keys.Mouse(MouseAction::kRelease, 0, 11, 10);
  t.keys.Mouse(MouseAction::kMove, 3, 11, 13);  // three rows down: field 6
  t.keys.Mouse(MouseAction::kMove, 3, 9, 13);   // two columns left: field 4
  t.keys.Mouse(MouseAction::kPress, 2, 11, 10);  // right button: Esc
  EXPECT_EQ(t.Run(), FormEnd::kEsc);
  EXPECT_EQ(t.ActiveAt(7), 6);
  EXPECT_EQ(t.ActiveAt(8), 4);
  EXPECT_EQ(t.ActiveAt(1), 1);
  EXPECT_EQ(t.ActiveAt(2), 2);
  EXPECT_EQ(t.ActiveAt(3), 3);
  EXPECT_EQ(t.ActiveAt(4), 2);
  EXPECT_EQ(t.ActiveAt(5), 3);
  EXPECT_TRUE(t.keys.empty());

  ParamsForm check;  // a failed check ends a many-row move at the field
  check.keys.Ext(scan::kAltD).Char('0').Mouse(MouseAction::kMove, 3, 10, 10).Mouse(MouseAction::kMove, 3, 10, 13);
  check.keys.Char(' ').Esc();
  EXPECT_EQ(check.Run(), FormEnd::kEsc);
  EXPECT_EQ(TextAt(check.keys.Shot(4), 8, 24, 5), "Error");
  EXPECT_EQ(check.ActiveAt(5), 1);
  EXPECT_EQ(check.keys.shot_count(), 6u);

  ParamsForm closed;  // a script that runs out ends the form like Esc
  closed.keys.Char('9');
  EXPECT_EQ(closed.Run(), FormEnd::kEsc);
  EXPECT_EQ(closed.p.per_user, 3);
}

TEST(FormTest, FieldsAreNumberedInTheOrderAddedAndRunTheirOwnRoutines) {
  std::string a = "a", b = "b", c = "c";
  std::vector<std::string> log;
  Form form;
  EXPECT_EQ(form.Add({{1, 1}, "***", FieldValue::Text(&a, 3)}), 1);
  EXPECT_EQ(form.Add({{1, 2}, "", FieldValue::Text(&b, 3)}), 0);  // no picture: no field
  EXPECT_EQ(form.Add({{1, 2}, "***", FieldValue::Text(&b, 3), "help of b", [&] { log.push_back("enter b"); },
                      [&] { log.push_back("leave b"); }}),
            2);
  EXPECT_EQ(form.Add({{1, 3}, "***", FieldValue::Text(&c, 3)}), 3);
  EXPECT_EQ(form.field_count(), 3);
  EXPECT_EQ(form.field(2)->help, "help of b");
  // The moves go round in the order added.
  EXPECT_EQ(form.field(1)->neighbours.up, 3);
  EXPECT_EQ(form.field(3)->neighbours.down, 1);
  UiFixture t;
  t.keys.Ext(scan::kDown).Text("x").Ext(scan::kDown).Ext(scan::kF10);
  EXPECT_EQ(RunForm(t.ui, form, 1), FormEnd::kF10);
  EXPECT_EQ(b, "bx");
  EXPECT_EQ(log, (std::vector<std::string>{"enter b", "leave b"}));
  EXPECT_EQ(TextAt(t.keys.Shot(1), CenteredColumn(9), 24, 9), "help of b");
  UiFixture empty;
  Form none;
  EXPECT_EQ(RunForm(empty.ui, none, 1), FormEnd::kEsc);
}

}  // namespace
}  // namespace tkw::screen
