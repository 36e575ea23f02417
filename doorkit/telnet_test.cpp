#include "doorkit/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tkw::doorkit {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct FilterCase {
  const char* label;
  std::vector<std::string> reads;  // as they arrive, split anywhere
  std::string keys;
};

TEST(TelnetInputFilter, DropsCommandsKeepsKeys) {
  const FilterCase cases[] = {
      {"plain", {"abc"}, "abc"},
      {"will echo", {B({'a', 255, 251, 1, 'b'})}, "ab"},
      {"do, dont, wont", {B({255, 253, 3, 255, 254, 34, 255, 252, 24, 'x'})}, "x"},
      {"two-byte commands", {B({255, 241, 'a', 255, 246, 'b'})}, "ab"},
      {"escaped 255", {B({'a', 255, 255, 'b'})}, B({'a', 255, 'b'})},
      {"subnegotiation", {B({255, 250, 31, 0, 80, 0, 25, 255, 240, 'z'})}, "z"},
      {"255 inside subnegotiation", {B({255, 250, 24, 255, 255, 1, 255, 240, 'q'})}, "q"},
      {"split command", {B({'a', 255}), B({251}), B({1, 'b'})}, "ab"},
      {"split subnegotiation", {B({255, 250, 31}), B({0, 80, 255}), B({240, 'c'})}, "c"},
      {"cr lf is enter", {"ab\r\ncd"}, "ab\rcd"},
      {"cr nul is enter", {B({'a', '\r', 0, 'b'})}, "a\rb"},
      {"cr split from lf", {"a\r", "\nb"}, "a\rb"},
      {"cr cr", {"\r\r\n"}, "\r\r"},
      {"lone lf stays", {"a\nb"}, "a\nb"},
      {"cr then iac", {B({'\r', 255, 251, 1, '\n'})}, "\r\n"},
  };
  for (const FilterCase& c : cases) {
    TelnetInputFilter filter;
    std::string out;
    for (const std::string& r : c.reads) filter.Filter(r, &out);
    EXPECT_EQ(out, c.keys) << c.label;
  }
}

TEST(TelnetEscapeOutput, Doubles255Only) {
  EXPECT_EQ(TelnetEscapeOutput("abc"), "abc");
  EXPECT_EQ(TelnetEscapeOutput(B({'a', 255, 254, 255})), B({'a', 255, 255, 254, 255, 255}));
  EXPECT_EQ(TelnetEscapeOutput(""), "");
}

}  // namespace
}  // namespace tkw::doorkit
