/*
 * Turns a clock's moment into local date text, and local date parts back into a moment. The public
 * text functions differ only in the pattern they hand to Format.
 */
#include "common/clock.h"

#include <cstdio>

#include "platform/file_system.h"

namespace kelvane {

namespace {

std::string Format(const Clock& clock, const char* format) {
  std::tm parts = LocalTime(clock.Now());
  // The longest pattern used here yields 19 characters; strftime returns 0 for a text that does
  // not fit, which would give an empty string.
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, n);
}

}  // namespace

std::time_t Clock::Now() const { return std::time(nullptr); }

const Clock& SystemClock() {
  static const Clock clock;
  return clock;
}

std::string LocalDateYmd(const Clock& clock) { return Format(clock, "%Y%m%d"); }

std::string LocalDateDashed(const Clock& clock) { return Format(clock, "%Y-%m-%d"); }

std::string LocalDateTime(const Clock& clock) { return Format(clock, "%Y-%m-%d %H:%M:%S"); }

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // -1 leaves it to mktime to find out whether daylight saving applies.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

}  // namespace kelvane
