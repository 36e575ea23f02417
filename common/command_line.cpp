#include "common/command_line.h"

#include <cstdio>

#include "common/exit_codes.h"
#include "common/version.h"

namespace tkw {

bool LooksLikeOption(const std::string& param) {
  if (param.size() < 2 || param[0] != '-') return false;
  const char c = param[1] == '-' && param.size() > 2 ? param[2] : param[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CommandLineWords SplitCommandLine(const std::vector<std::string>& params,
                                  const std::function<bool(std::size_t, const std::string&)>& known) {
  CommandLineWords words;
  if (!params.empty()) {
    if (params[0] == "-h" || params[0] == "--help") words.ask = CommandLineAsk::kHelp;
    if (params[0] == "--version") words.ask = CommandLineAsk::kVersion;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (LooksLikeOption(params[i]) && !known(i, params[i])) {
      words.passed_over.push_back(params[i]);
    } else {
      words.kept.push_back(params[i]);
    }
  }
  return words;
}

std::string PassedOverLine(const char* program, const std::vector<std::string>& passed_over) {
  if (passed_over.empty()) return {};
  std::string line = std::string(program) + ":";
  for (const std::string& word : passed_over) line += " " + word;
  line += passed_over.size() == 1 ? ": no option of " : ": no options of ";
  line += std::string(program) + ", passed over";
  return line;
}

int AnswerCommandLine(CommandLineAsk ask, const char* program, const std::string& usage) {
  switch (ask) {
    case CommandLineAsk::kHelp:
      std::fputs(usage.c_str(), stdout);
      return exit_code::kNormal;
    case CommandLineAsk::kVersion:
      std::printf("%s (Tackwright) %s\n", program, TKW_VERSION);
      return exit_code::kNormal;
    case CommandLineAsk::kRun:
      break;
  }
  return -1;
}

}  // namespace tkw
