// The Win32 host's clock: the instant now, and its local date and time.
#include <windows.h>

#include <cstdint>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsTo1970 = 11644473600;

}  // namespace

ClockInstant Win32Host::readClock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
      now.dwLowDateTime);
  return {ticks / kTicksPerSecond - kSecondsTo1970,
          static_cast<int>(ticks % kTicksPerSecond / 100000)};
}

ClockReading Win32Host::localTime(std::int64_t seconds) {
  ClockReading reading;  // 01-01-1970 00:00:00
  // What a FILETIME can hold and a SYSTEMTIME can show (years to 30827).
  constexpr std::int64_t kLast = 910692730085;
  if (seconds < -kSecondsTo1970 || seconds > kLast) return reading;
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds + kSecondsTo1970) * kTicksPerSecond;
  FILETIME instant;
  instant.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  instant.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&instant, &utc)) return reading;
  SYSTEMTIME local;
  const SYSTEMTIME& shown =
      SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ? local : utc;
  reading.year = shown.wYear;
  reading.month = shown.wMonth;
  reading.day = shown.wDay;
  reading.hour = shown.wHour;
  reading.minute = shown.wMinute;
  reading.second = shown.wSecond;
  return reading;
}

}  // namespace brinmoss
