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
  st.HelpBox.Under = s.Save();
  st.HelpBox.Shown = true;
  s.Box({5, 16, 76, 22}, screen::BoxStyle::kSolid, {14, 3}, true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.WriteAt({7, 17 + static_cast<int>(i)}, {15, 3}, lines[i]);
  }
}

// Leaving any field takes the box away. Rows 14 to 23 hold nothing else, so
// only a box that is actually shown needs its screen put back; a field that
// showed none has no saved screen to restore from.
void HideHelpBox(SetupState& st) {
  if (!st.HelpBox.Shown) return;
  st.Ui.screen().RestoreRows(st.HelpBox.Under, 14, 23);
  st.HelpBox.Shown = false;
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

// A colour field shows its chart while it is active.
void ShowChart(SetupState& st, void (*chart)(SetupState&)) {
  st.Chart.Under = st.Ui.screen().Save();
  st.Chart.Shown = true;
  chart(st);
}

void HideChart(SetupState& st) {
  if (!st.Chart.Shown) return;
  st.Ui.screen().RestoreRows(st.Chart.Under, 12, 23);
  st.Chart.Shown = false;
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
  st.Forms.SysopName.Add(
      {{35, 7}, std::string(35, '*'), FieldValue::Text(&st.Config.SysopName, layout::kSysopNameCap)});
}

void BuildFilenamesForm(SetupState& st) {
  screen::Form& f = st.Forms.Filenames;
  ConfigRecord& c = st.Config;
  const auto help_box = [&st](const HelpLines& lines) { return [&st, &lines] { ShowHelpBox(st, lines); }; };
  const auto hide = [&st] { HideHelpBox(st); };
  // Names keep the letter case the sysop types: Linux names are spelt
  // exactly, and a new display file is made under the name as given. An
  // existing file is still found in any case.
  f.Add({{40, 5}, std::string(12, '*'), FieldValue::Text(&c.BulletinFileName, layout::kBulletinFileNameCap), {},
         {}, hide});
  f.Add({{40, 7}, std::string(40, '*'), PathValue(&c.AnsiInputFile), {}, help_box(kInputFileHelp), hide});
  f.Add({{40, 9}, std::string(40, '*'), PathValue(&c.AnsiOutputFile), {}, help_box(kOutputFileHelp), hide});
  f.Add({{40, 11}, std::string(40, '*'), PathValue(&c.AsciiOutputFile), {}, {}, hide});
  const int drop_file =
      f.Add({{40, 13}, std::string(40, '*'), PathValue(&c.DropFilePath), {}, help_box(kDropFileHelp), hide});
  // A path cut at the field's width would name another file (a cut
  // ".../NODE1/DOOR.SYS" reads as a DORINFO file): say how to shorten it.
  f.SetOnOverflow([&st, drop_file](int field) {
    screen::MessageBox(st.Ui, {2, 15}, {15, 4},
                       field == drop_file
                           ? "Not taken, over 40 characters: use a relative path, a link or --drop-file"
                           : "Not taken, over 40 characters: use a path relative to CONFIG.TKW or a link");
  });
}

void BuildColorsForm(SetupState& st) {
  screen::Form& f = st.Forms.Colors;
  ConfigRecord& c = st.Config;
  const auto chart = [&st](void (*draw)(SetupState&)) { return [&st, draw] { ShowChart(st, draw); }; };
  const auto hide = [&st] { HideChart(st); };
  for (int i = 1; i <= 8; ++i) {
    const int column = 13 + 8 * (i - 1);
    f.Add({{column, 7}, "##", FieldValue::Byte(&c.ItemFg[i], 0, 15), std::string(kFgHelp), chart(ForegroundChart),
           hide});
    f.Add({{column + 3, 7}, "##", FieldValue::Byte(&c.ItemBg[i], 0, 7), std::string(kBgHelp),
           chart(BackgroundChart), hide});
  }
  for (int i = 1; i <= 7; ++i) {
    const int column = 13 + 8 * (i - 1);
    f.Add({{column, 9}, "##", FieldValue::Byte(&c.ItemX[i], 1, 80), std::string(kXHelp)});
    f.Add({{column + 3, 9}, "##", FieldValue::Byte(&c.ItemY[i], 1, 25), std::string(kYHelp)});
  }
  f.Add({{69, 9}, "##", FieldValue::Byte(&c.ItemX[item::kTextTopLeft], 1, 80),
         "X1: Upper Left X coordinate of text \"window\""});
  f.Add({{72, 9}, "##", FieldValue::Byte(&c.ItemY[item::kTextTopLeft], 1, 25),
         "Y1: Upper Left Y coordinate of text \"window\""});
  f.Add({{75, 9}, "##", FieldValue::Byte(&c.ItemX[item::kTextBottomRight], 1, 80),
         "X2: Lower Right X coordinate of text \"window\""});
  f.Add({{78, 9}, "##", FieldValue::Byte(&c.ItemY[item::kTextBottomRight], 1, 25),
         "Y2: Lower Right Y coordinate of text \"window\""});
}

void BuildParametersForm(SetupState& st) {
  screen::Form& f = st.Forms.Parameters;
  ConfigRecord& c = st.Config;
  ChoiceTexts& t = st.Choices;
  f.Add({{29, 3}, "###", FieldValue::Word(&c.BulletinsPerUser, 1, 200),
         "Number of active bulletins allowed per user."});
  f.Add({{29, 5}, "###", FieldValue::Word(&c.TotalBulletins, 1, 999),
         "Total bulletins, plus one: a board set to 50 keeps at most 49 at one time."});
  f.Add({{29, 7}, "###", FieldValue::Word(&c.DaysToExpiration, 1, 365),
         "Number of days that a user's bulletin can remain active."});
  // The choices take only their answers, so what the screen shows is what
  // the save makes of it; an emptied one shows the answer an empty text
  // would have been saved as.
  const std::vector<std::string> yes_no{"YES", "NO"};
  f.Add({{29, 9}, "!!!", FieldValue::Text(&t.AllowAliases, kYesNoCap),
         "Allow users to post bulletins with an alias? (YES or NO)", {}, {}, yes_no});
  f.Add({{65, 3}, "!!!", FieldValue::Text(&t.CenterSubject, kYesNoCap),
         "Do you want to center the text on the bulletin's subject line?", {}, {}, yes_no});
  f.Add({{65, 5}, "!!!", FieldValue::Text(&t.GenerateOnExit, kYesNoCap),
         "Generate updated bulletin files when the user exits TKW?", {}, {}, yes_no});
  f.Add({{65, 7}, "!!!!!", FieldValue::Text(&t.ClearLineWithAnsi, kClearLineCap),
         "Use ANSI clear line [CLEAR] or spaces [SPACE] to overwrite prev. bulletin?", {}, {}, {"CLEAR", "SPACE"}});
  f.Add({{65, 9}, "!!!!", FieldValue::Text(&t.PauseWithBbsCodes, kPauseCap),
         "Use BBS pause character(s) [BBS] or ANSI delay [ANSI] in between bulletins?", {}, {}, {"BBS", "ANSI"}});
  f.Add({{29, 13}, std::string(40, '!'), FieldValue::Text(&c.BbsWaitChars, layout::kWaitCharsCap),
         "Character(s) that your BBS Software uses to WAIT or PAUSE text output"});
  f.Add({{29, 15}, std::string(40, '!'), FieldValue::Text(&c.PreTextChars, layout::kWaitCharsCap),
         std::string("Char(s) to insert before bulletins (eg: ") + '\x02' + " to stop users from aborting in RA)"});
  f.Add({{6, 20}, std::string(70, '*'), FieldValue::Text(&c.NextPrompt, layout::kNextPromptCap),
         "Prompt to display after each bulletin"});
}

void BuildExitMessagesForm(SetupState& st) {
  static constexpr int kRows[9] = {7, 8, 9, 13, 14, 15, 19, 20, 21};
  for (int k = 1; k <= 9; ++k) {
    st.Forms.ExitMessages.Add({{6, kRows[k - 1]}, std::string(70, '*'),
                               FieldValue::Text(&st.Config.ExitMessages[static_cast<std::size_t>(k)],
                                                layout::kExitMessageCap)});
  }
}

FormEnd RunFormScreen(SetupState& st, screen::Form& form) { return screen::RunForm(st.Ui, form, 1); }

}  // namespace

std::string ColorChartLine(int n) {
  std::string line = "Color " + std::to_string(n) + ": ";
  if (n >= 0 && n < static_cast<int>(kColorNames.size())) line += kColorNames[static_cast<std::size_t>(n)];
  return line;
}

void BuildForms(SetupState& st) {
  st.Forms = SetupForms{};
  BuildSysopForm(st);
  BuildFilenamesForm(st);
  BuildColorsForm(st);
  BuildParametersForm(st);
  BuildExitMessagesForm(st);
}

FormEnd RunSysopNameScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), kSysopNameTitle, kFormBackground);
  Label(st, {10, 7}, "Your Name");
  return RunFormScreen(st, st.Forms.SysopName);
}

FormEnd RunFilenamesScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), "Filenames and Paths", kFormBackground);
  Label(st, {2, 5}, "Filename of Bulletin data file");
  Label(st, {2, 7}, "Path & filename of ANSI input file");
  Label(st, {2, 9}, "Path & filename of ANSI output file");
  Label(st, {2, 11}, "Path & filename of ASCII output file");
  Label(st, {2, 13}, "Path & filename of BBS dropfile");
  st.HelpBox.Shown = false;
  return RunFormScreen(st, st.Forms.Filenames);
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
  return RunFormScreen(st, st.Forms.Parameters);
}

FormEnd RunExitMessagesScreen(SetupState& st) {
  DrawSetupFrame(st.Ui.screen(), "Messages to display on various exits", kFormBackground);
  Label(st, {4, 5}, "Message to display to users who are not allowed to use TKW");
  Label(st, {4, 11}, "Message to display when the user has exceeded his maximum bulletins");
  Label(st, {4, 17}, "Message to display when the number of total bulletins is exceeded");
  return RunFormScreen(st, st.Forms.ExitMessages);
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
    st.Chart.Shown = false;
    if (RunFormScreen(st, st.Forms.Colors) == FormEnd::kEsc) return;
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
