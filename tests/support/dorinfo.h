// A DORINFOn.DEF drop file's text as a BBS writes it, for every test that
// starts the door on one: each line with its CR LF, a field given only where
// a test cares about it.
#pragma once

#include <string>

namespace tkw::testing {

struct DorinfoFields {
  std::string bbs = "Test BBS";
  std::string sysop_first = "Sam";
  std::string sysop_last = "Sysop";
  std::string com = "COM1";  // COM0 is a local caller
  std::string baud = "2400 BAUD,N,8,1";
  std::string network = "0";
  std::string first = "JOHN";
  std::string last = "SMITH";
  std::string location = "Springfield";
  std::string graphics = "1";  // 0: no ANSI
  std::string security = "50";
  std::string minutes = "45";
  bool node_line = true;  // the thirteenth line, "-1", which some BBSes leave out
};

inline std::string DorinfoText(const DorinfoFields& f) {
  std::string text;
  for (const std::string* line : {&f.bbs, &f.sysop_first, &f.sysop_last, &f.com, &f.baud, &f.network, &f.first,
                                  &f.last, &f.location, &f.graphics, &f.security, &f.minutes}) {
    text += *line + "\r\n";
  }
  if (f.node_line) text += "-1\r\n";
  return text;
}

}  // namespace tkw::testing
