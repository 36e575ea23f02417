// The five data-entry screens: the forms are built once, bound to the record
// and the choice texts, and run again each time their menu entry is chosen.
#include <array>
#include <string>

#include "setup/setup.h"

namespace tkw::setup {

namespace {

using screen::Attr;
using screen::FieldValue;
using screen::FormEnd;

constexpr int kLabelFg = 1;
constexpr int kLabelBg = kFormBackground;

void Label(SetupState& st, Place at, std::string_view text) {
  st.Ui.screen().WriteAt(at, {kLabelFg, kLabelBg}, text);
}

// ---------------------------------------------------------------------------
// Filenames and Paths: help boxes under the fields that need explaining.

using HelpLines = std::array<std::string_view, 5>;

constexpr HelpLines kInputFileHelp = {
    "The input file is an ANSI file that is saved without a clear screen",
    "and uses only the first 22 lines of the screen.  This ensures proper",
    "display for BBSes with 2 line status bars.  Also do not put any BBS",
    "control codes that 'allow aborting', 'disable continue prompt' or  ",
    "'disable user abort', etc.  You can do this later in the setup.",
};
constexpr HelpLines kOutputFileHelp = {
    "The ANSI output file for Telegard BBSes (and those types of BBS",
    "systems that use similar text file control commands [MCI]), needs",
    "to be set to NUL (/dev/null).  (Hit Alt-D first.)  This is due to",
    "Telegard's not being able to interpret MCI commands inside of ANSI",
    "(.ANS) files.  (You can specify a .MSG filename for the next field.)",
};
constexpr HelpLines kDropFileHelp = {
    "This is the path to your main BBS directory or the directory for 1",
    "of your nodes.  Note that you MUST specify the path AND the type of",
    "'drop' file to be used.  Drop files supported are DORINFO1.DEF,",
    "DOOR.SYS and DOOR32.SYS (in any letter case).  Examples",
    "would be:  /srv/bbs/node1/DORINFO1.DEF or /srv/bbs/node3/DOOR.SYS",
};

void ShowHelpBox(SetupState& st, const HelpLines& lines) {
  screen::Screen& s = st.Ui.screen();
  st.UnderHelpBox = s.Save();
  st.HelpBoxShown = true;
  s.Box({5, 16, 76, 22}, screen::BoxStyle::kSolid, {14, 3}, true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.WriteAt({7, 17 + static_cast<int>(i)}, {15, 3}, lines[i]);
  }
}

void FilenamesEnter(SetupState& st, int field) {
  if (field == 2) ShowHelpBox(st, kInputFileHelp);
  if (field == 3) ShowHelpBox(st, kOutputFileHelp);
  if (field == 5) ShowHelpBox(st, kDropFileHelp);
}

// Leaving any field takes the box away. Rows 14 to 23 hold nothing else, so
// only a box that is actually shown needs its screen put back; a field that
// showed none has no saved screen to restore from.
void FilenamesLeave(SetupState& st, int /*field*/) {
  if (!st.HelpBoxShown) return;
  st.Ui.screen().RestoreRows(st.UnderHelpBox, 14, 23);
  st.HelpBoxShown = false;
}

// ---------------------------------------------------------------------------
// Colors and Locations: the colour charts.

constexpr std::array<std::string_view, 16> kColorNames = {
    "BLACK      ",   "BLUE         ", "GREEN        ", "CYAN         ",
    "RED          ", "MAGENTA      ", "BROWN        ", "LIGHT GRAY   ",
    "GRAY         ", "LIGHT BLUE   ", "LIGHT GREEN  ", "LIGHT CYAN   ",
    "LIGHT RED    ", "LIGHT MAGENTA", "YELLOW       ", "WHITE        ",
};

constexpr std::string_view kFgHelp =
    "Enter the number of the foreground color for this field from the chart above";
constexpr std::string_view kBgHelp =
    "Enter the number of the background color for this field from the chart above";
constexpr std::string_view kXHelp = "X coordinate of where to put the text for this field.";
constexpr std::string_view kYHelp = "Y coordinate of where to put the text for this field.";

void ForegroundChart(SetupState& st) {
  screen::Screen& s = st.Ui.screen();
  s.Box({16, 12, 64, 21}, screen::BoxStyle::kSolid, {14, 0}, true);
  s.WriteAt({18, 13}, {0, 7}, ColorChartLine(0));  // black would not show on black
  for (int n = 1; n <= 7; ++n) s.WriteAt({18, 13 + n}, {n, 0}, ColorChartLine(n));
  for (int n = 8; n <= 15; ++n) s.WriteAt({40, 5 + n}, {n, 0}, ColorChartLine(n));
}

void BackgroundChart(SetupState& st) {
  screen::Screen& s = st.Ui.screen();
  s.Box({28, 12, 53, 21}, screen::BoxStyle::kSolid, {14, 0}, true);
  for (int n = 0; n <= 7; ++n) s.WriteAt({30, 13 + n}, {15, n}, ColorChartLine(n));
}

void ColorsEnter(SetupState& st, int field) {
  if (field < 1 || field > 16) return;
  st.UnderChart = st.Ui.screen().Save();
  st.ChartShown = true;
  if (field % 2 == 1) {
    ForegroundChart(st);
  } else {
    BackgroundChart(st);
  }
}

void ColorsLeave(SetupState& st, int field) {
  if (field < 1 || field > 16 || !st.ChartShown) return;
  st.Ui.screen().RestoreRows(st.UnderChart, 12, 23);
  st.ChartShown = false;
}

// The screen shows and takes 40 characters of a path whose field in the
// record holds 64. A longer path written by other means must not be cut
// just because the sysop moved through its field: leaving the shown part as
// it was keeps the whole path.
FieldValue PathValue(std::string* path) {
  return FieldValue::Text([path] { return *path; },
                          [path](const std::string& text) {
                            if (path->size() > kPathFieldWidth && path->compare(0, kPathFieldWidth, text) == 0) {
                              return;
                            }
                            *path = text;
                          },
                          kPathFieldWidth);
}

void BuildSysopForm(SetupState& st) {
  st.Forms.ActivateTable(kEntrySysopName);
  st.Forms.CreateFields(1);
  st.Forms.AddField(1, {35, 7}, std::string(35, '*'),
                    FieldValue::Text(&st.Config.SysopName, layout::kSysopNameCap));
}

void BuildFilenamesForm(SetupState& st) {
  st.Forms.ActivateTable(kEntryFilenames);
  st.Forms.CreateFields(5);
  ConfigRecord& c = st.Config;
  // Names keep the letter case the sysop types: Linux names are spelt
  // exactly, and a new display file is made under the name as given. An
  // existing file is still found in any case.
  st.Forms.AddField(1, {40, 5}, std::string(12, '*'),
                    FieldValue::Text(&c.BulletinFileName, layout::kBulletinFileNameCap));
  st.Forms.AddField(2, {40, 7}, std::string(40, '*'), PathValue(&c.AnsiInputFile));
  st.Forms.AddField(3, {40, 9}, std::string(40, '*'), PathValue(&c.AnsiOutputFile));
  st.Forms.AddField(4, {40, 11}, std::string(40, '*'), PathValue(&c.AsciiOutputFile));
  st.Forms.AddField(5, {40, 13}, std::string(40, '*'), PathValue(&c.DropFilePath));
  screen::Form& f = st.Forms.Active();
  f.SetOnEnter([&st](int field) { FilenamesEnter(st, field); });
  f.SetOnLeave([&st](int field) { FilenamesLeave(st, field); });
  // A path cut at the field's width would name another file (a cut
  // ".../NODE1/DOOR.SYS" reads as a DORINFO file): say how to shorten it.
  f.SetOnOverflow([&st](int field) {
    screen::MessageBox(st.Ui, {2, 15}, {15, 4},
                       field == 5 ? "Not taken, over 40 characters: use a relative path, a link or --drop-file"
                                  : "Not taken, over 40 characters: use a path relative to CONFIG.TKW or a link");
  });
}

void BuildColorsForm(SetupState& st) {
  st.Forms.ActivateTable(kEntryColors);
  st.Forms.CreateFields(34);
  ConfigRecord& c = st.Config;
  for (int i = 1; i <= 8; ++i) {
    const int column = 13 + 8 * (i - 1);
    st.Forms.AddField(2 * i - 1, {column, 7}, "##", FieldValue::Byte(&c.ItemFg[i], 0, 15));
    st.Forms.AddMessage(2 * i - 1, std::string(kFgHelp));
    st.Forms.AddField(2 * i, {column + 3, 7}, "##", FieldValue::Byte(&c.ItemBg[i], 0, 7));
    st.Forms.AddMessage(2 * i, std::string(kBgHelp));
  }
  for (int i = 1; i <= 7; ++i) {
    const int column = 13 + 8 * (i - 1);
    st.Forms.AddField(15 + 2 * i, {column, 9}, "##", FieldValue::Byte(&c.ItemX[i], 1, 80));
    st.Forms.AddMessage(15 + 2 * i, std::string(kXHelp));
    st.Forms.AddField(16 + 2 * i, {column + 3, 9}, "##", FieldValue::Byte(&c.ItemY[i], 1, 25));
    st.Forms.AddMessage(16 + 2 * i, std::string(kYHelp));
  }
  st.Forms.AddField(31, {69, 9}, "##", FieldValue::Byte(&c.ItemX[item::kTextTopLeft], 1, 80));
  st.Forms.AddMessage(31, "X1: Upper Left X coordinate of text \"window\"");
  st.Forms.AddField(32, {72, 9}, "##", FieldValue::Byte(&c.ItemY[item::kTextTopLeft], 1, 25));
  st.Forms.AddMessage(32, "Y1: Upper Left Y coordinate of text \"window\"");
  st.Forms.AddField(33, {75, 9}, "##", FieldValue::Byte(&c.ItemX[item::kTextBottomRight], 1, 80));
  st.Forms.AddMessage(33, "X2: Lower Right X coordinate of text \"window\"");
  st.Forms.AddField(34, {78, 9}, "##", FieldValue::Byte(&c.ItemY[item::kTextBottomRight], 1, 25));
  st.Forms.AddMessage(34, "Y2: Lower Right Y coordinate of text \"window\"");
  screen::Form& f = st.Forms.Active();
  f.SetOnEnter([&st](int field) { ColorsEnter(st, field); });
  f.SetOnLeave([&st](int field) { ColorsLeave(st, field); });
}

void BuildParametersForm(SetupState& st) {
  st.Forms.ActivateTable(kEntryParameters);
  st.Forms.CreateFields(11);
  ConfigRecord& c = st.Config;
  ChoiceTexts& t = st.Choices;
  st.Forms.AddField(1, {29, 3}, "###", FieldValue::Word(&c.BulletinsPerUser, 1, 200));
  st.Forms.AddField(2, {29, 5}, "###", FieldValue::Word(&c.TotalBulletins, 1, 999));
  st.Forms.AddField(3, {29, 7}, "###", FieldValue::Word(&c.DaysToExpiration, 1, 365));
  st.Forms.AddField(4, {29, 9}, "!!!", FieldValue::Text(&t.AllowAliases, kYesNoCap));
  st.Forms.AddField(5, {65, 3}, "!!!", FieldValue::Text(&t.CenterSubject, kYesNoCap));
  st.Forms.AddField(6, {65, 5}, "!!!", FieldValue::Text(&t.GenerateOnExit, kYesNoCap));
  st.Forms.AddField(7, {65, 7}, "!!!!!", FieldValue::Text(&t.ClearLineWithAnsi, kClearLineCap));
  st.Forms.AddField(8, {65, 9}, "!!!!", FieldValue::Text(&t.PauseWithBbsCodes, kPauseCap));
  st.Forms.AddField(9, {29, 13}, std::string(40, '!'), FieldValue::Text(&c.BbsWaitChars, layout::kWaitCharsCap));
  st.Forms.AddField(10, {29, 15}, std::string(40, '!'), FieldValue::Text(&c.PreTextChars, layout::kWaitCharsCap));
  st.Forms.AddField(11, {6, 20}, std::string(70, '*'), FieldValue::Text(&c.NextPrompt, layout::kNextPromptCap));
  st.Forms.AddMessage(1, "Number of active bulletins allowed per user.");
  st.Forms.AddMessage(2, "Total bulletins, plus one: a board set to 50 keeps at most 49 at one time.");
  st.Forms.AddMessage(3, "Number of days that a user's bulletin can remain active.");
  st.Forms.AddMessage(4, "Allow users to post bulletins with an alias? (YES or NO)");
  st.Forms.AddMessage(5, "Do you want to center the text on the bulletin's subject line?");
  st.Forms.AddMessage(6, "Generate updated bulletin files when the user exits TKW?");
  st.Forms.AddMessage(7, "Use ANSI clear line [CLEAR] or spaces [SPACE] to overwrite prev. bulletin?");
  st.Forms.AddMessage(8, "Use BBS pause character(s) [BBS] or ANSI delay [ANSI] in between bulletins?");
  st.Forms.AddMessage(9, "Character(s) that your BBS Software uses to WAIT or PAUSE text output");
  st.Forms.AddMessage(10, std::string("Char(s) to insert before bulletins (eg: ") + '\x02' +
                              " to stop users from aborting in RA)");
  st.Forms.AddMessage(11, "Prompt to display after each bulletin");
}

void BuildExitMessagesForm(SetupState& st) {
  st.Forms.ActivateTable(kEntryExitMessages);
  st.Forms.CreateFields(9);
  static constexpr int kRows[9] = {7, 8, 9, 13, 14, 15, 19, 20, 21};
  for (int k = 1; k <= 9; ++k) {
    st.Forms.AddField(k, {6, kRows[k - 1]}, std::string(70, '*'),
                      FieldValue::Text(&st.Config.ExitMessages[static_cast<std::size_t>(k)],
                                       layout::kExitMessageCap));
  }
}

FormEnd RunFormScreen(SetupState& st, int entry) {
  screen::Form* form = st.Forms.Table(entry);
  if (form == nullptr) return FormEnd::kEsc;
  return screen::RunForm(st.Ui, *form, 1);
}

}  // namespace

std::string ColorChartLine(int n) {
  std::string line = "Color " + std::to_string(n) + ": ";
  if (n >= 0 && n < static_cast<int>(kColorNames.size())) line += kColorNames[static_cast<std::size_t>(n)];
  return line;
}

void BuildForms(SetupState& st) {
  st.Forms.CreateTables(kFormCount);
  BuildSysopForm(st);
  BuildFilenamesForm(st);
  BuildColorsForm(st);
  BuildParametersForm(st);
  BuildExitMessagesForm(st);
}

FormEnd RunSysopNameScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), kSysopNameTitle, kFormBackground);
  Label(st, {10, 7}, "Your Name");
  return RunFormScreen(st, kEntrySysopName);
}

FormEnd RunFilenamesScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), "Filenames and Paths", kFormBackground);
  Label(st, {2, 5}, "Filename of Bulletin data file");
  Label(st, {2, 7}, "Path & filename of ANSI input file");
  Label(st, {2, 9}, "Path & filename of ANSI output file");
  Label(st, {2, 11}, "Path & filename of ASCII output file");
  Label(st, {2, 13}, "Path & filename of BBS dropfile");
  st.HelpBoxShown = false;
  return RunFormScreen(st, kEntryFilenames);
}

FormEnd RunParametersScreen(SetupState& st) {
  screen::Screen& s = st.Ui.screen();
  DrawSetupFrame(s, "Bulletin Parameters", kFormBackground);
  s.Fill({1, 11, 80, 11}, 0xC4, Attr(4, 7));
  s.Fill({1, 17, 80, 17}, 0xC4, Attr(4, 7));
  Label(st, {7, 3}, "Bulletins per User");
  Label(st, {7, 5}, "Total Bulletins");
  Label(st, {7, 7}, "Days to Expiration");
  Label(st, {7, 9}, "Allow Aliases?");
  Label(st, {43, 3}, "Center Subject Text");
  Label(st, {43, 5}, "Generate on exit?");
  Label(st, {43, 7}, "Clear Line Method");
  Label(st, {43, 9}, "Bulletin Pause Mode");
  Label(st, {7, 13}, "BBS Wait Characters");
  Label(st, {7, 15}, "Pre-text Characters");
  Label(st, {4, 19}, "Next Prompt");
  return RunFormScreen(st, kEntryParameters);
}

FormEnd RunExitMessagesScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), "Messages to display on various exits", kFormBackground);
  Label(st, {4, 5}, "Message to display to users who are not allowed to use TKW");
  Label(st, {4, 11}, "Message to display when the user has exceeded his maximum bulletins");
  Label(st, {4, 17}, "Message to display when the number of total bulletins is exceeded");
  return RunFormScreen(st, kEntryExitMessages);
}

void RunColorsScreen(SetupState& st) {
  ConfigRecord& c = st.Config;
  const uint8_t x1 = c.ItemX[item::kTextTopLeft];
  const uint8_t x2 = c.ItemX[item::kTextBottomRight];
  const uint8_t y1 = c.ItemY[item::kTextTopLeft];
  const uint8_t y2 = c.ItemY[item::kTextBottomRight];
  for (;;) {
    screen::Screen& s = st.Ui.screen();
    DrawSetupFrame(s, "Colors and Locations", kFormBackground);
    s.WriteAt({12, 5}, {0, 7}, "WhoFrom  WhoTo  Subject Created Expires  Number  Prompts   Text");
    s.WriteAt({2, 7}, {0, 7}, "Color");
    s.WriteAt({2, 9}, {0, 7}, "Location");
    st.ChartShown = false;
    if (RunFormScreen(st, kEntryColors) == FormEnd::kEsc) return;
    const TextWindow window = TextWindowOf(c);
    if (!window.WideEnough()) {
      screen::TempMessage(st.Ui, {1, 24}, {15, 1}, kWindowXMessage);
    } else if (!window.HighEnough()) {
      screen::TempMessage(st.Ui, {1, 24}, {15, 1}, kWindowYMessage);
    } else {
      return;
    }
    c.ItemX[item::kTextTopLeft] = x1;
    c.ItemX[item::kTextBottomRight] = x2;
    c.ItemY[item::kTextTopLeft] = y1;
    c.ItemY[item::kTextBottomRight] = y2;
  }
}

}  // namespace tkw::setup
