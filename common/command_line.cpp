#include "common/command_line.h"

#include <cstdio>

#include "common/exit_codes.h"

namespace tkw {

bool LooksLikeOption(const std::string& param) {
  if (param.size() < 2 || param[0] != '-') return false;
  const char c = param[1] == '-' && param.size() > 2 ? param[2] : param[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CommandLineAsk AskOfCommandLine(const std::vector<std::string>& params,
                                const std::function<bool(std::size_t, const std::string&)>& known,
                                std::string* unknown) {
  if (!params.empty()) {
    if (params[0] == "-h" || params[0] == "--help") return CommandLineAsk::kHelp;
    if (params[0] == "--version") return CommandLineAsk::kVersion;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (LooksLikeOption(params[i]) && !known(i, params[i])) {
      *unknown = params[i];
      return CommandLineAsk::kUnknown;
    }
  }
  return CommandLineAsk::kRun;
}

int AnswerCommandLine(CommandLineAsk ask, const char* program, const std::string& usage,
                      const std::string& unknown) {
  switch (ask) {
    case CommandLineAsk::kHelp:
      std::fputs(usage.c_str(), stdout);
      return 0;
    case CommandLineAsk::kVersion:
      std::printf("%s (Tackwright) %s\n", program, TKW_VERSION);
      return 0;
    case CommandLineAsk::kUnknown:
      std::fprintf(stderr, "%s: unknown option %s\n%s", program, unknown.c_str(), usage.c_str());
      return exit_code::kUnknownOption;
    case CommandLineAsk::kRun:
      break;
  }
  return -1;
}

}  // namespace tkw
