// What every program's command line may ask before the program does its
// work: help (-h, --help), the version (--version), or nothing it knows
// (an option it has not got, which is far more likely a slip than a name).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tkw {

enum class CommandLineAsk {
  kRun,      // the program's own work
  kHelp,     // print the usage to standard output, exit 0
  kVersion,  // print the version, exit 0
  kUnknown,  // print the unknown option and the usage to standard error, exit 2
};

// Whether a parameter is written as an option: a dash and a letter ("-x",
// "--name"). A lone dash and a negative number ("-2") are not.
bool LooksLikeOption(const std::string& param);

// params is the command line behind the program's name. Parameter 1 of -h,
// --help or --version asks for that; otherwise a parameter that looks like
// an option and that known(index, param) does not take (index 0 is
// parameter 1) is unknown, and *unknown names it.
CommandLineAsk AskOfCommandLine(const std::vector<std::string>& params,
                                const std::function<bool(std::size_t, const std::string&)>& known,
                                std::string* unknown);

// What the program says to an ask other than kRun, and its exit code: the
// usage or "<program> (Tackwright) <version>" on standard output and 0, or
// "<program>: unknown option <unknown>" and the usage on standard error and
// exit code 2. -1 for kRun: the program goes on.
int AnswerCommandLine(CommandLineAsk ask, const char* program, const std::string& usage,
                      const std::string& unknown);

}  // namespace tkw
