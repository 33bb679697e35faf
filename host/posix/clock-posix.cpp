// The POSIX host's clock: the instant now, and its local date and time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "host/posix/host-posix.h"
#include "host/posix/terminal-posix.h"

namespace brinmoss {

namespace {

// Fields whose year an int holds.
bool usable(const tm& fields) { return fields.tm_year <= INT_MAX - 1900; }

}  // namespace

// Turns seconds since 1970 into date fields, in local time if it can be had, else in UTC with
// offset 0.
ClockReading clockReadingAt(std::int64_t seconds) {
  const time_t second = static_cast<time_t>(seconds);
  tm fields{};
  ClockReading reading;
  const bool local = localtime_r(&second, &fields) != nullptr && usable(fields);
  // gmtime_r runs only when the local conversion fails or its year would overflow an int, and it
  // overwrites the same fields.
  if (!local && !(gmtime_r(&second, &fields) != nullptr && usable(fields))) {
    return reading;  // 01-01-1970 00:00:00
  }
  // tm counts years from 1900 and months from 0, so 100 and 0 become year 2000, month 1.
  reading.year = fields.tm_year + 1900;
  reading.month = fields.tm_mon + 1;
  reading.day = fields.tm_mday;
  reading.hour = fields.tm_hour;
  reading.minute = fields.tm_min;
  // A leap second arrives as 60 and is shown as 59.
  reading.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
  // At most a day either way in any zone; UTC's fields carry 0.
  reading.utcOffset =
      local && fields.tm_gmtoff > -86400 && fields.tm_gmtoff < 86400
          ? static_cast<int>(fields.tm_gmtoff)
          : 0;
  return reading;
}

bool loadTimeZone() {
  // Successful calls leave errno alone, so an ENOMEM from earlier would otherwise be taken for a
  // failure here.
  errno = 0;
  tzset();
  const time_t epoch = 0;
  tm fields{};
  localtime_r(&epoch, &fields);
  // Only lack of memory counts as failure; other errors still return true.
  return errno != ENOMEM;
}

timespec PosixHost::now() {
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  return time;
}

ClockInstant PosixHost::readClock() {
  const timespec time = now();
  // Nanoseconds out of range count as 0, which keeps the hundredths within 0 to 99: 250000000
  // gives 25.
  const bool valid = time.tv_nsec >= 0 && time.tv_nsec < 1000000000;
  return {static_cast<std::int64_t>(time.tv_sec),
          valid ? static_cast<int>(time.tv_nsec / 10000000) : 0};
}

ClockReading PosixHost::localTime(std::int64_t seconds) {
  return clockReadingAt(seconds);
}

}  // namespace brinmoss
