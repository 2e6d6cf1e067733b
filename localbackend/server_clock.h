#pragma once
// The server's notion of time. Follows a Clock unless a test fixes it; hands out update times
// that increase strictly, one microsecond at least, unless a test asks for equal times.
#include "engine/infra/utc_time.h"

#include <optional>

class Clock;

namespace localbackend {

class ServerClock {
 public:
  explicit ServerClock(Clock &clock) : _clock(clock) {}

  UtcTime now() const;
  // The time of the next row write.
  UtcTime nextWriteTime();

  void setFixedTime(std::optional<UtcTime> time) { _fixed = time; }
  // With false, writes at a fixed time all get that time (for paging over equal update times).
  void setStrictlyIncreasing(bool strict) { _strict = strict; }

  Clock &clock() const { return _clock; }

 private:
  Clock &_clock;
  std::optional<UtcTime> _fixed;
  std::optional<UtcTime> _last;
  bool _strict = true;
};

}  // namespace localbackend
