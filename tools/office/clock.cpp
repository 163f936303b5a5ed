/*
 * Reads the system clock for the server's local date, as text or as a number with an offset, and
 * for epoch seconds, which do not depend on the time zone.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kelvane::office {

namespace {
std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
}  // namespace

std::string ServerDate() {
  std::tm today = Today();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.tm_year + 1900, today.tm_mon + 1,
                today.tm_mday);
  return text;
}

long long ExpectedKey2(long long offset) {
  std::tm today = Today();
  // The offset is added to the number, not the calendar: day 31 plus 1 ends in 32.
  long long date = (today.tm_year + 1900) * 10000LL + (today.tm_mon + 1) * 100LL + today.tm_mday;
  return date + offset;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kelvane::office
