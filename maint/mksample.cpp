// tkwmksample DIR [BULLETINS]: makes a ready sample board in DIR (a default
// CONFIG.TKW, the header template EXHEADER.ANS and, unless BULLETINS is 0, a
// BULLETIN.TKW with that many current bulletins; 3 when not given).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_codes.h"

#include "common/dates.h"
#include "common/process.h"
#include "common/version.h"
#include "maint/sample.h"

namespace {

constexpr const char kUsage[] =
    "Usage: tkwmksample DIR [BULLETINS]\n"
    "Makes a sample board in DIR: a default CONFIG.TKW, the header template\n"
    "EXHEADER.ANS and, unless BULLETINS is 0, a BULLETIN.TKW holding that many\n"
    "current bulletins (3 when not given).\n"
    "-h or --help prints this, --version the version.\n";

}  // namespace

int main(int argc, char** argv) {
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  const std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string unknown;
  const auto none = [](std::size_t, const std::string&) { return false; };
  const tkw::CommandLineAsk ask = tkw::AskOfCommandLine(params, none, &unknown);
  if (const int code = tkw::AnswerCommandLine(ask, "tkwmksample", kUsage, unknown); code >= 0) {
    return code;
  }
  // A directory name that starts with a dash is far more likely a mistyped
  // option than a board; ./-name still makes one.
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int bulletins = 3;
  if (argc == 3) {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || n < 0 || n > 999) {
      std::fprintf(stderr, "tkwmksample: BULLETINS must be a number from 0 to 999\n");
      return 2;
    }
    bulletins = static_cast<int>(n);
  }
  const tkw::Status s = tkw::maint::WriteSampleBoard(argv[1], bulletins, tkw::TodayDayNumber());
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.Report().c_str());
    return s.code();
  }
  return 0;
}
