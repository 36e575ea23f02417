#include "common/dates.h"

#include <gtest/gtest.h>

namespace tkw {
namespace {

TEST(DayNumber, KnownDays) {
  struct Case {
    int d, m, y;
    unsigned n;
  } cases[] = {
      {1, 1, 1900, 0},     {31, 1, 1900, 30},    {1, 2, 1900, 31},     {28, 2, 1900, 58},
      {1, 3, 1900, 59},    {1, 1, 1992, 33602},  {1, 1, 2000, 36524},  {29, 2, 2000, 36583},
      {31, 12, 2077, 65013}, {6, 6, 2079, 65535}, {1, 1, 1978, 28489}, {25, 12, 1992, 33961},
  };
  for (const Case& c : cases) EXPECT_EQ(DayNumber(c.d, c.m, c.y), c.n) << c.d << "." << c.m << "." << c.y;
}

TEST(DateString, KnownTexts) {
  struct Case {
    unsigned n;
    const char* text;
  } cases[] = {
      {0, "  -  -  "},      {1, "01-02-00"},      {30, "01-31-00"},     {31, "02-01-00"},
      {58, "02-28-00"},     {59, "03-01-00"},     {33602, "01-01-92"},  {36524, "01-01-00"},
      {36583, "02-29-00"},  {65535, "06-06-79"},  {33961, "12-25-92"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateString(static_cast<std::uint16_t>(c.n)), c.text) << c.n;
}

TEST(DateString, InvertsDayNumberOverTheReadableRange) {
  // Every day from 1 January 1978 to 31 December 2077 survives the trip
  // through its text, leap days and century included.
  for (unsigned n = DayNumber(1, 1, 1978); n <= DayNumber(31, 12, 2077); ++n) {
    const CivilDate d = ParseDate(DateString(static_cast<std::uint16_t>(n)));
    ASSERT_EQ(DayNumber(d.Day, d.Month, d.Year), n) << n;
  }
}

TEST(ParseDate, OnlyDigitsCount) {
  struct Case {
    const char* text;
    CivilDate date;
  } cases[] = {
      {"12/25/92", {25, 12, 1992}}, {"12-25-92", {25, 12, 1992}}, {"122592", {25, 12, 1992}},
      {"01-01-77", {1, 1, 2077}},   {"01-01-78", {1, 1, 1978}},   {"01-01-00", {1, 1, 2000}},
      {"a1b2c2d5e9f2", {25, 12, 1992}},
      // Fewer than six digits: the last character stands in for the rest.
      // "12/25" stands in 5 for the year digits: 55, which the window makes 2055.
      {"12/25/", {25, 12, 2000}},   {"12/25", {25, 12, 2055}},    {"", {0, 0, 2000}},
      {"1", {11, 11, 2011}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.date) << c.text;
}

TEST(IsValidDate, CalendarRules) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"02-29-00", true},  {"02-29-96", true},  {"02-29-01", false}, {"02-28-01", true},
      {"04-31-93", false}, {"04-30-93", true},  {"13-01-93", false}, {"00-10-93", false},
      {"12-31-93", true},  {"12-32-93", false}, {"01-00-93", false}, {"12/25/", true},
      {"", false},         {"xx-xx-xx", false}, {"09-31-93", false}, {"11-31-93", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDate(c.text), c.valid) << c.text;
}

TEST(InDayRange, Inclusive) {
  EXPECT_TRUE(InDayRange(100, 200, 100));
  EXPECT_TRUE(InDayRange(100, 200, 200));
  EXPECT_FALSE(InDayRange(100, 200, 201));
  EXPECT_FALSE(InDayRange(100, 200, 99));
  EXPECT_FALSE(InDayRange(200, 100, 150));
}

TEST(AddDaysToDate, AcrossYearAndLeapDay) {
  EXPECT_EQ(AddDaysToDate("12-25-92", 14), "01-08-93");
  EXPECT_EQ(AddDaysToDate("02-28-00", 1), "02-29-00");
  EXPECT_EQ(AddDaysToDate("02-28-01", 1), "03-01-01");
  EXPECT_EQ(AddDaysToDate("01-01-92", 0), "01-01-92");
}

TEST(TodayDayNumber, FromTheClock) {
  EXPECT_EQ(TodayDayNumber(FixedDateClock({25, 12, 1992})), 33961);
  EXPECT_EQ(TodayDayNumber(FixedDateClock({1, 1, 2000})), 36524);
  EXPECT_EQ(TodayDayNumber(FixedDateClock({31, 12, 2077})), 65013);
  // The system clock gives some day of the readable range.
  const std::uint16_t today = TodayDayNumber();
  EXPECT_GE(today, DayNumber(1, 1, 1978));
}

}  // namespace
}  // namespace tkw
