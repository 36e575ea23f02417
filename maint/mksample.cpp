// tkwmksample [--replace] DIR [BULLETINS]: makes a ready sample board in DIR
// (a default CONFIG.TKW, the header template EXHEADER.ANS and, unless
// BULLETINS is 0, a BULLETIN.TKW with that many current bulletins; 3 when not
// given). A DIR that holds a board's files already is left alone unless
// --replace says to write over them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/fileio.h"

#include "common/dates.h"
#include "common/process.h"
#include "common/version.h"
#include "maint/sample.h"

namespace {

constexpr const char kUsage[] =
    "Usage: tkwmksample [--replace] DIR [BULLETINS]\n"
    "Makes a sample board in DIR: a default CONFIG.TKW, the header template\n"
    "EXHEADER.ANS and, unless BULLETINS is 0, a BULLETIN.TKW holding that many\n"
    "current bulletins (3 when not given). A DIR that already holds a board's\n"
    "files is left alone (exit code 5) unless --replace is given.\n"
    "-h or --help prints this, --version the version.\n";

}  // namespace

int main(int argc, char** argv) {
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  const std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string unknown;
  const auto replace_option = [](std::size_t, const std::string& p) { return p == "--replace"; };
  const tkw::CommandLineAsk ask = tkw::AskOfCommandLine(params, replace_option, &unknown);
  if (const int code = tkw::AnswerCommandLine(ask, "tkwmksample", kUsage, unknown); code >= 0) {
    return code;
  }
  std::vector<std::string> args;
  bool replace = false;
  for (const std::string& p : params) {
    if (p == "--replace") {
      replace = true;
    } else {
      args.push_back(p);
    }
  }
  // A directory name that starts with a dash is far more likely a mistyped
  // option than a board; ./-name still makes one.
  if (args.empty() || args.size() > 2 || args[0].empty() || args[0][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int bulletins = 3;
  if (args.size() == 2) {
    char* end = nullptr;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (end == args[1].c_str() || *end != '\0' || n < 0 || n > 999) {
      std::fprintf(stderr, "tkwmksample: BULLETINS must be a number from 0 to 999\n");
      return 2;
    }
    bulletins = static_cast<int>(n);
  }
  // A live board's callers' bulletins, its configuration and template are
  // not sample files to be written over without a word.
  if (!replace) {
    const std::vector<std::string> there = tkw::maint::BoardFilesIn(args[0]);
    if (!there.empty()) {
      std::string names;
      for (const std::string& n : there) names += (names.empty() ? "" : ", ") + n;
      std::fprintf(stderr,
                   "tkwmksample: %s already holds a board's files (%s): nothing written; "
                   "tkwmksample --replace %s replaces them\n",
                   args[0].c_str(), names.c_str(), args[0].c_str());
      return tkw::dos_error::kAccessDenied;
    }
  }
  const tkw::Status s = tkw::maint::WriteSampleBoard(args[0], bulletins, tkw::TodayDayNumber());
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.Report().c_str());
    return s.code();
  }
  return 0;
}
