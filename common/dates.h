// Day numbers (days since 1 January 1900, 16 bits) and the MM-DD-YY date
// texts in which the system shows and reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tkw {

struct CivilDate {
  int Day = 0;
  int Month = 0;
  int Year = 0;  // full year
  bool operator==(const CivilDate&) const = default;
};

// Day number of a date from 1900 on, with the 32-bit intermediates of the
// original formula and the result cut to 16 bits.
std::uint16_t DayNumber(int day, int month, int year);

// "MM-DD-YY"; day number 0 gives the blank text "  -  -  ".
std::string DateString(std::uint16_t n);
// The same eight characters into a buffer, for writers of many dates.
void DateText(std::uint16_t n, char out[8]);

// Only the digits count: digits 1-2 the month, 3-4 the day, 5-6 the year,
// widened 78..99 to 19yy and 00..77 to 20yy. A text with fewer than six
// digits lends its last character to every missing digit, and a field that
// is then not two digits reads as 0 ("12/25/" is 25 December 2000).
CivilDate ParseDate(std::string_view text);

// True when ParseDate gives a real calendar date (February 29 in every year
// divisible by 4).
bool IsValidDate(std::string_view text);

// low <= d <= high, unsigned.
bool InDayRange(std::uint16_t low, std::uint16_t high, std::uint16_t d);

// The date text n days after the parsed date.
std::string AddDaysToDate(std::string_view text, int n);

// Where "today" comes from, so tests can fix it.
class DateClock {
 public:
  virtual ~DateClock() = default;
  virtual CivilDate Today() const = 0;
};

// The system's local date.
const DateClock& SystemDateClock();

class FixedDateClock : public DateClock {
 public:
  explicit FixedDateClock(CivilDate today) : today_(today) {}
  CivilDate Today() const override { return today_; }

 private:
  CivilDate today_;
};

// Today's date written as a date text and parsed back, so any date from 1978
// to 2077 gives its true day number.
std::uint16_t TodayDayNumber(const DateClock& clock = SystemDateClock());

}  // namespace tkw
