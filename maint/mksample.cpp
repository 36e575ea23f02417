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
#include "common/filesystem.h"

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
    "-h or --help prints this, --version the version; other options are passed\n"
    "over with a line on standard error. Without DIR, or with a BULLETINS that is\n"
    "no number from 0 to 999, it ends with code 64.\n";

}  // namespace

int main(int argc, char** argv) {
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  tkw::FileSystem& fs = tkw::RealFileSystem();
  const std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto replace_option = [](std::size_t, const std::string& p) { return p == "--replace"; };
  const tkw::CommandLineWords words = tkw::SplitCommandLine(params, replace_option);
  if (const int code = tkw::AnswerCommandLine(words.ask, "tkwmksample", kUsage); code >= 0) return code;
  if (const std::string line = tkw::PassedOverLine("tkwmksample", words.passed_over); !line.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::vector<std::string> args;
  bool replace = false;
  for (const std::string& p : words.kept) {
    if (p == "--replace") {
      replace = true;
    } else {
      args.push_back(p);
    }
  }
  // Without its directory there is no board to make. A directory whose
  // name starts with a dash is passed over as an option; ./-name makes one.
  if (args.empty() || args.size() > 2 || args[0].empty()) {
    std::fputs(kUsage, stderr);
    return tkw::exit_code::kCommandLineUnusable;
  }
  int bulletins = 3;
  if (args.size() == 2) {
    char* end = nullptr;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (end == args[1].c_str() || *end != '\0' || n < 0 || n > 999) {
      std::fprintf(stderr, "tkwmksample: BULLETINS must be a number from 0 to 999\n");
      return tkw::exit_code::kCommandLineUnusable;
    }
    bulletins = static_cast<int>(n);
  }
  // A live board's callers' bulletins, its configuration and template are
  // not sample files to be written over without a word.
  if (!replace) {
    const std::vector<std::string> there = tkw::maint::BoardFilesIn(fs, args[0]);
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
  const tkw::Status s = tkw::maint::WriteSampleBoard(fs, args[0], bulletins, tkw::TodayDayNumber());
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.Report().c_str());
    return s.code();
  }
  return tkw::exit_code::kNormal;
}
