// The PC's clock, behind a seam so that tests can put it on either side of
// midnight. Dates are always taken in local time, as the head office expects.
#pragma once

#include <ctime>
#include <string>

namespace kelvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch; the base class reads the system clock.
  virtual std::time_t Now() const;
};

// The one system clock of the program.
const Clock& SystemClock();

// A clock that stands still at a set moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::time_t now) : now_(now) {}
  std::time_t Now() const override { return now_; }
  void Set(std::time_t now) { now_ = now; }

 private:
  std::time_t now_;
};

// The local date of the clock as "YYYYMMDD".
std::string LocalDateYmd(const Clock& clock);
// The local date of the clock as "YYYY-MM-DD".
std::string LocalDateDashed(const Clock& clock);
// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string LocalDateTime(const Clock& clock);
// The moment of a local date and time (month 1-12), for tests and tools.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace kelvane
