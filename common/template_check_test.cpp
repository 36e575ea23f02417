#include "common/template_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tkw {
namespace {

std::string Rows(int count) {
  std::string s;
  for (int r = 1; r <= count; ++r) s += "\xDB\xDB row " + std::to_string(r) + "\r\n";
  return s;
}

std::string Sauce() {
  std::string record = "SAUCE00";
  record.resize(128, ' ');
  return record;
}

struct Case {
  const char* label;
  std::string bytes;
  std::vector<TemplateProblem> expected;
};

// How far down a caller's window must reach for the template.
TEST(TemplateLowestRow, TheRowsDrawnAndTheCursorLeftBelow) {
  const struct {
    std::string bytes;
    int row;
  } cases[] = {
      {"", 0},
      {Rows(22), 23},                        // the line end after row 22
      {"\x1b[22;1Hlast", 22},
      {"\x1b[24;70Hx\x1b[1;1H", 24},
      {"\x1b[22;1Hx\x1a\x1b[25;1Hhidden", 22},  // nothing after Ctrl-Z shows
      {Rows(30), 31},                         // scrolls: more than any window
  };
  for (const auto& c : cases) EXPECT_EQ(TemplateLowestRow(c.bytes), c.row) << c.bytes;
}

TEST(TemplateCheck, FindsWhatHidesTheBulletins) {
  const std::string esc = "\x1b";
  const std::vector<Case> cases = {
      {"clean 22 rows", Rows(21) + "\xDB\xDB last", {}},
      {"clean with positioned text", esc + "[1;1H" + esc + "[1;37;44mTitle" + esc + "[22;70HEnd", {}},
      {"SAUCE after Ctrl-Z", Rows(10) + "\x1a" + Sauce(), {TemplateProblem::kCtrlZWithSauce}},
      {"Ctrl-Z without SAUCE", Rows(10) + "\x1a", {TemplateProblem::kCtrlZ}},
      {"cursor code t", esc + "[1;1t" + Rows(5), {TemplateProblem::kCursorCodeT}},
      {"clear screen", esc + "[2J" + Rows(5), {TemplateProblem::kClearScreen}},
      {"30-row drawing", Rows(30), {TemplateProblem::kBelowRow22}},
      {"positioned below row 22", esc + "[24;1HX", {TemplateProblem::kBelowRow22}},
      {"line ends alone after row 22 draw nothing", Rows(22) + "\r\n\r\n", {}},
      {"a full 80-column row wraps only when drawn on", std::string(80 * 22, 'x'), {}},
      {"codes after Ctrl-Z are never shown", Rows(3) + "\x1a" + esc + "[2J" + esc + "[1t", {TemplateProblem::kCtrlZ}},
      {"cut off in mid-sequence", Rows(3) + esc + "[2", {}},
      {"everything at once", esc + "[2J" + esc + "[0;0t" + Rows(25) + "\x1a" + Sauce(),
       {TemplateProblem::kCtrlZWithSauce, TemplateProblem::kCursorCodeT, TemplateProblem::kClearScreen,
        TemplateProblem::kBelowRow22}},
  };
  for (const Case& c : cases) {
    std::vector<TemplateProblem> got;
    for (const TemplateFinding& f : CheckTemplateBytes("EXHEADER.ANS", c.bytes)) {
      got.push_back(f.problem);
      EXPECT_EQ(f.text.rfind("EXHEADER.ANS: ", 0), 0u) << c.label << ": " << f.text;
      EXPECT_EQ(f.text.find('\n'), std::string::npos) << c.label;
    }
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

TEST(TemplateCheck, TextsSayWhatCallersSee) {
  const auto sauce = CheckTemplateBytes("T.ANS", Rows(2) + "\x1a" + Sauce());
  ASSERT_EQ(sauce.size(), 1u);
  EXPECT_NE(sauce[0].text.find("SAUCE"), std::string::npos);
  EXPECT_NE(sauce[0].text.find("no bulletins"), std::string::npos);

  const auto tall = CheckTemplateBytes("T.ANS", Rows(30));
  ASSERT_EQ(tall.size(), 1u);
  EXPECT_NE(tall[0].text.find("row 30"), std::string::npos);

  // Cursor down stops at the bottom row however often it is sent.
  std::string down;
  for (int i = 0; i < 300000; ++i) down += "\x1b[9999B";
  const auto low = CheckTemplateBytes("T.ANS", down + "X");
  ASSERT_EQ(low.size(), 1u);
  EXPECT_NE(low[0].text.find("row 25;"), std::string::npos) << low[0].text;
}

TEST(TemplateCheck, UnreadableFileGivesNoFindings) {
  EXPECT_TRUE(CheckTemplateFile(RealFileSystem(), "/nonexistent/dir/EXHEADER.ANS").empty());
  // A device never ends: it is not read at all.
  EXPECT_TRUE(CheckTemplateFile(RealFileSystem(), "/dev/zero").empty());
  EXPECT_TRUE(CheckTemplateFile(RealFileSystem(), "/tmp").empty());
}

}  // namespace
}  // namespace tkw
