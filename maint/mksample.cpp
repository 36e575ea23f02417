// tkwmksample DIR [BULLETINS]: makes a ready sample board in DIR (a default
// CONFIG.TKW, the header template EXHEADER.ANS and, unless BULLETINS is 0, a
// BULLETIN.TKW with that many current bulletins; 3 when not given).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/dates.h"
#include "common/process.h"
#include "maint/sample.h"

int main(int argc, char** argv) {
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: tkwmksample DIR [BULLETINS]\n");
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
