// What every program's command line may ask before the program does its
// work: help (-h, --help) or the version (--version). Options a program has
// not got are passed over, as the DOS programs passed them: BBS packages put
// options of their own on door command lines (a node number, -N1), and a
// run that refused them would never happen.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tkw {

enum class CommandLineAsk {
  kRun,      // the program's own work
  kHelp,     // print the usage to standard output, exit 0
  kVersion,  // print the version, exit 0
};

// Whether a parameter is written as an option: a dash and a letter ("-x",
// "--name"). A lone dash and a negative number ("-2") are not.
bool LooksLikeOption(const std::string& param);

// The command line split into what the program takes and what it passes over.
struct CommandLineWords {
  CommandLineAsk ask = CommandLineAsk::kRun;
  std::vector<std::string> kept;         // the parameters the program reads, in order
  std::vector<std::string> passed_over;  // options it does not know
};

// params is the command line behind the program's name. Parameter 1 of -h,
// --help or --version asks for that; otherwise a parameter that looks like
// an option and that known(index, param) does not take (index 0 is
// parameter 1) is passed over, and the program reads the others as if it
// had not been given.
CommandLineWords SplitCommandLine(const std::vector<std::string>& params,
                                  const std::function<bool(std::size_t, const std::string&)>& known);

// The one line that says what was passed over ("tkwdoor: -N1 -x: no options
// of tkwdoor, passed over"), without its line end; empty when nothing was.
std::string PassedOverLine(const char* program, const std::vector<std::string>& passed_over);

// What the program says to an ask other than kRun, and its exit code: the
// usage or "<program> (Tackwright) <version>" on standard output and 0.
// -1 for kRun: the program goes on.
int AnswerCommandLine(CommandLineAsk ask, const char* program, const std::string& usage);

}  // namespace tkw
