#include "common/command_line.h"

#include <gtest/gtest.h>

namespace tkw {
namespace {

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  // Takes -F as parameter 1 and -U anywhere after it.
  const auto known = [](std::size_t i, const std::string& p) { return (i == 0 && p == "-F") || (i > 0 && p == "-U"); };
  struct Case {
    std::vector<std::string> params;
    CommandLineAsk ask;
    const char* unknown;
  } cases[] = {
      {{}, CommandLineAsk::kRun, ""},
      {{"-h"}, CommandLineAsk::kHelp, ""},
      {{"--help", "x"}, CommandLineAsk::kHelp, ""},
      {{"--version"}, CommandLineAsk::kVersion, ""},
      {{"CONFIG.TKW", "-h"}, CommandLineAsk::kUnknown, "-h"},
      {{"CONFIG.TKW"}, CommandLineAsk::kRun, ""},
      {{"-F"}, CommandLineAsk::kRun, ""},
      {{"CONFIG.TKW", "-F"}, CommandLineAsk::kUnknown, "-F"},
      {{"CONFIG.TKW", "-U", "/L"}, CommandLineAsk::kRun, ""},
      {{"-x"}, CommandLineAsk::kUnknown, "-x"},
      {{"--helpme"}, CommandLineAsk::kUnknown, "--helpme"},
      {{"CONFIG.TKW", "1", "-2", "-", "--", "-3x"}, CommandLineAsk::kRun, ""},
  };
  for (const Case& c : cases) {
    std::string unknown;
    EXPECT_EQ(AskOfCommandLine(c.params, known, &unknown), c.ask) << ::testing::PrintToString(c.params);
    EXPECT_EQ(unknown, c.unknown) << ::testing::PrintToString(c.params);
  }
}

}  // namespace
}  // namespace tkw
