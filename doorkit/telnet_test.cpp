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
      // IAC before a byte that is no command byte: both were typed.
      {"iac before a letter", {B({255, 'x', 'y'})}, B({255, 'x', 'y'})},
      {"iac before a control", {B({255, 0x1a})}, B({255, 0x1a})},
      {"iac, then ctrl-z in a later read", {B({'a', 255}), B({0x1a})}, B({'a', 255, 0x1a})},
      {"iac before 239", {B({255, 239})}, B({255, 239})},
      {"iac before cr", {B({255, '\r', '\n', 'a'})}, B({255, '\r', 'a'})},
      {"iac before iac before a letter", {B({255, 255, 255, 'q'})}, B({255, 255, 'q'})},
      {"every command byte", {B({255, 240, 255, 242, 255, 243, 255, 244, 255, 245, 255, 247, 255, 248, 255, 249, 'k'})},
       "k"},
  };
  for (const FilterCase& c : cases) {
    TelnetInputFilter filter;
    std::string out;
    for (const std::string& r : c.reads) filter.Filter(r, &out);
    EXPECT_EQ(out, c.keys) << c.label;
  }
}

// A subnegotiation that never ends, or an IAC that nothing follows, holds
// the input only so long.
TEST(TelnetInputFilter, UnendedCommandsAreBounded) {
  {
    TelnetInputFilter filter;
    std::string out;
    filter.Filter(B({255, 250}), &out, 0);
    filter.Filter("lost", &out, 100);
    filter.Expire(100 + TelnetInputFilter::kPendingLimitMs - 1, &out);
    filter.Filter("", &out, 200);
    EXPECT_EQ(out, "");
    filter.Filter("text", &out, TelnetInputFilter::kPendingLimitMs + 1);
    EXPECT_EQ(out, "text") << "in time, reading goes on";
  }
  {
    TelnetInputFilter filter;
    std::string out;
    filter.Filter(B({255, 250, 24}) + std::string(TelnetInputFilter::kSubnegotiationLimit, 'x') + "ok", &out, 0);
    EXPECT_EQ(out, "xok") << "in bytes: the byte past the bound is read anew";
  }
  {
    TelnetInputFilter filter;
    std::string out;
    filter.Filter(B({'a', 255}), &out, 0);
    filter.Expire(TelnetInputFilter::kPendingLimitMs - 1, &out);
    EXPECT_EQ(out, "a");
    filter.Expire(TelnetInputFilter::kPendingLimitMs, &out);
    EXPECT_EQ(out, B({'a', 255})) << "a lone 255 is the byte typed";
  }
  {
    TelnetInputFilter filter;
    std::string out;
    filter.Filter(B({255, 253}), &out, 0);
    filter.Filter(B({3, 'z'}), &out, 100);
    EXPECT_EQ(out, "z") << "a command split in time, within the bound";
  }
}

TEST(TelnetInputFilter, NawsReportsTheWindowSize) {
  TelnetInputFilter filter;
  std::string out;
  int columns = 0;
  int rows = 0;
  EXPECT_FALSE(filter.WindowSize(&columns, &rows));
  filter.Filter(B({'a', 255, 250, 31, 0, 80, 0}), &out, 0);
  filter.Filter(B({25, 255, 240, 'b'}), &out, 10);
  EXPECT_EQ(out, "ab");
  ASSERT_TRUE(filter.WindowSize(&columns, &rows));
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(rows, 25);
  // 255 in the size is sent doubled.
  filter.Filter(B({255, 250, 31, 1, 255, 255, 0, 30, 255, 240}), &out, 20);
  ASSERT_TRUE(filter.WindowSize(&columns, &rows));
  EXPECT_EQ(columns, 511);
  EXPECT_EQ(rows, 30);
  // Another subnegotiation leaves it.
  filter.Filter(B({255, 250, 24, 0, 'x', 't', 255, 240}), &out, 30);
  ASSERT_TRUE(filter.WindowSize(&columns, &rows));
  EXPECT_EQ(columns, 511);
}

// The client's terminal type, as it answers IAC SB TERMINAL-TYPE SEND; an
// offer to tell it is seen once.
TEST(TelnetInputFilter, TerminalTypeReport) {
  TelnetInputFilter filter;
  std::string out;
  EXPECT_EQ(filter.TerminalType(), "");
  EXPECT_FALSE(filter.TakeTerminalTypeOffer());
  filter.Filter(B({255, 251, 24, 'a'}), &out, 0);
  EXPECT_TRUE(filter.TakeTerminalTypeOffer());
  EXPECT_FALSE(filter.TakeTerminalTypeOffer());
  filter.Filter(B({255, 250, 24, 0, 's', 'y', 'n', 'c'}), &out, 10);
  filter.Filter(B({'t', 'e', 'r', 'm', 255, 240, 'b'}), &out, 20);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(filter.TerminalType(), "syncterm");
  // A name cut at the bound, or with bytes no name has, is not taken.
  filter.Filter(B({255, 250, 24, 0}) + std::string(41, 'x') + B({255, 240}), &out, 30);
  filter.Filter(B({255, 250, 24, 0, 'a', 27, 'b', 255, 240}), &out, 40);
  filter.Filter(B({255, 250, 24, 1, 255, 240}), &out, 50);
  EXPECT_EQ(filter.TerminalType(), "syncterm");
  filter.Filter(B({255, 250, 24, 0, 'X', 'T', 'E', 'R', 'M', 255, 240}), &out, 60);
  EXPECT_EQ(filter.TerminalType(), "XTERM");
  EXPECT_EQ(out, "ab");
}

TEST(TelnetEscapeOutput, Doubles255Only) {
  EXPECT_EQ(TelnetEscapeOutput("abc"), "abc");
  EXPECT_EQ(TelnetEscapeOutput(B({'a', 255, 254, 255})), B({'a', 255, 255, 254, 255, 255}));
  EXPECT_EQ(TelnetEscapeOutput(""), "");
}

}  // namespace
}  // namespace tkw::doorkit
