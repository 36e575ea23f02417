#include "common/command_line.h"

#include <gtest/gtest.h>

namespace tkw {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, HelpVersionAndOptionsPassedOver) {
  // Takes -F as parameter 1 and -U anywhere after it.
  const auto known = [](std::size_t i, const std::string& p) { return (i == 0 && p == "-F") || (i > 0 && p == "-U"); };
  struct Case {
    Words params;
    CommandLineAsk ask;
    Words kept;
    Words passed_over;
  } cases[] = {
      {{}, CommandLineAsk::kRun, {}, {}},
      {{"-h"}, CommandLineAsk::kHelp, {}, {"-h"}},
      {{"--help", "x"}, CommandLineAsk::kHelp, {"x"}, {"--help"}},
      {{"--version"}, CommandLineAsk::kVersion, {}, {"--version"}},
      // Help is asked only as parameter 1; elsewhere it is one more option.
      {{"CONFIG.TKW", "-h"}, CommandLineAsk::kRun, {"CONFIG.TKW"}, {"-h"}},
      {{"-F"}, CommandLineAsk::kRun, {"-F"}, {}},
      {{"CONFIG.TKW", "-F"}, CommandLineAsk::kRun, {"CONFIG.TKW"}, {"-F"}},
      {{"CONFIG.TKW", "/C", "-N1", "/L"}, CommandLineAsk::kRun, {"CONFIG.TKW", "/C", "/L"}, {"-N1"}},
      {{"CONFIG.TKW", "-U", "/L"}, CommandLineAsk::kRun, {"CONFIG.TKW", "-U", "/L"}, {}},
      {{"-x", "CONFIG.TKW", "--helpme"}, CommandLineAsk::kRun, {"CONFIG.TKW"}, {"-x", "--helpme"}},
      // Numbers and dashes alone are no options.
      {{"CONFIG.TKW", "1", "-2", "-", "--", "-3x"}, CommandLineAsk::kRun, {"CONFIG.TKW", "1", "-2", "-", "--", "-3x"}, {}},
  };
  for (const Case& c : cases) {
    const CommandLineWords w = SplitCommandLine(c.params, known);
    EXPECT_EQ(w.ask, c.ask) << ::testing::PrintToString(c.params);
    EXPECT_EQ(w.kept, c.kept) << ::testing::PrintToString(c.params);
    EXPECT_EQ(w.passed_over, c.passed_over) << ::testing::PrintToString(c.params);
  }
  EXPECT_EQ(PassedOverLine("tkwdoor", {}), "");
  EXPECT_EQ(PassedOverLine("tkwdoor", {"-N1"}), "tkwdoor: -N1: no option of tkwdoor, passed over");
  EXPECT_EQ(PassedOverLine("tkwmaint", {"-x", "--y"}), "tkwmaint: -x --y: no options of tkwmaint, passed over");
}

}  // namespace
}  // namespace tkw
