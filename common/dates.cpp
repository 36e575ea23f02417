#include "common/dates.h"

#include <cstring>
#include <ctime>

namespace tkw {

std::uint16_t DayNumber(int day, int month, int year) {
  // 64-bit so that no argument, however wild, overflows on the way; the
  // result is cut to 16 bits as the stored field is.
  std::int64_t n;
  if (year == 1900 && month == 1) {
    n = day - 1;
  } else if (year == 1900 && month == 2) {
    n = day + 30;
  } else {
    std::int64_t m = month;
    std::int64_t y = year;
    if (m <= 2) {
      m += 9;
      y -= 1;
    } else {
      m -= 3;
    }
    n = (y - 1900) * 1461 / 4 + (153 * m + 2) / 5 + day + 58;
  }
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(n) & 0xFFFF);
}

namespace {

void PutTwoDigits(char* out, int v) {
  out[0] = static_cast<char>('0' + (v / 10) % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

void FormatDate(int month, int day, int year, char out[8]) {
  PutTwoDigits(out, month);
  out[2] = '-';
  PutTwoDigits(out + 3, day);
  out[5] = '-';
  PutTwoDigits(out + 6, year % 100);
}

std::string FormatDate(int month, int day, int year) {
  char text[8];
  FormatDate(month, day, year, text);
  return std::string(text, 8);
}

int WidenYear(int yy) { return yy < 78 ? 2000 + yy : 1900 + yy; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void DateText(std::uint16_t n, char out[8]) {
  if (n == 0) {
    std::memcpy(out, "  -  -  ", 8);
    return;
  }
  if (n <= 58) {
    if (n <= 30) return FormatDate(1, n + 1, 1900, out);
    return FormatDate(2, n - 30, 1900, out);
  }
  const std::int32_t c = 4 * static_cast<std::int32_t>(n) - 233;
  int year = static_cast<int>(c / 1461) + 1900;
  const std::int32_t t = (c % 1461) / 4 * 5 + 2;
  const int mm = static_cast<int>(t / 153);
  const int day = static_cast<int>((t % 153) / 5) + 1;
  int month;
  if (mm >= 10) {
    month = mm - 9;
    ++year;
  } else {
    month = mm + 3;
  }
  FormatDate(month, day, year, out);
}

std::string DateString(std::uint16_t n) {
  char text[8];
  DateText(n, text);
  return std::string(text, 8);
}

CivilDate ParseDate(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (IsDigit(c)) digits.push_back(c);
    if (digits.size() == 6) break;
  }
  // Missing digits are stood in for by the text's last character, as the
  // original reading did; a field that is then no number counts as 0.
  const char filler = text.empty() ? ' ' : text.back();
  while (digits.size() < 6) digits.push_back(filler);
  auto field = [&](std::size_t at) {
    if (!IsDigit(digits[at]) || !IsDigit(digits[at + 1])) return 0;
    return (digits[at] - '0') * 10 + (digits[at + 1] - '0');
  };
  CivilDate d;
  d.Month = field(0);
  d.Day = field(2);
  d.Year = WidenYear(field(4));
  return d;
}

bool IsValidDate(std::string_view text) {
  const CivilDate d = ParseDate(text);
  if (d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 31) return false;
  if ((d.Month == 4 || d.Month == 6 || d.Month == 9 || d.Month == 11) && d.Day > 30) return false;
  if (d.Month == 2) return d.Day <= (d.Year % 4 == 0 ? 29 : 28);
  return true;
}

bool InDayRange(std::uint16_t low, std::uint16_t high, std::uint16_t d) { return low <= d && d <= high; }

std::string AddDaysToDate(std::string_view text, int n) {
  const CivilDate d = ParseDate(text);
  const std::uint32_t sum = static_cast<std::uint32_t>(DayNumber(d.Day, d.Month, d.Year)) + static_cast<std::uint32_t>(n);
  return DateString(static_cast<std::uint16_t>(sum & 0xFFFF));
}

namespace {

class SystemClock : public DateClock {
 public:
  CivilDate Today() const override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return CivilDate{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
  }
};

}  // namespace

const DateClock& SystemDateClock() {
  static const SystemClock clock;
  return clock;
}

std::uint16_t TodayDayNumber(const DateClock& clock) {
  const CivilDate t = clock.Today();
  const CivilDate d = ParseDate(FormatDate(t.Month, t.Day, t.Year));
  return DayNumber(d.Day, d.Month, d.Year);
}

}  // namespace tkw
