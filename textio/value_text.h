// The texts of numbers, dates, times and single bytes, and the numeric
// rules of the record counter.
#ifndef BRINMOSS_TEXTIO_VALUE_TEXT_H_
#define BRINMOSS_TEXTIO_VALUE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "textio/call_site.h"
#include "textio/text.h"

namespace brinmoss {

// A number: IEEE 754 binary32.
using Number = float;

// The bytes of a number item: 3 to 14 of them.
class NumberItem {
 public:
  std::string_view bytes() const { return {bytes_, size_}; }

 private:
  friend NumberItem numberText(Number value);
  NumberItem() = default;
  char bytes_[24];  // 14 bytes at most, and room for 8-byte copies
  std::uint8_t size_;
};

// The number item of `value`: sign position, up to 7 significant digits in
// the plain or the exponent form, and one trailing space, from the exact
// decimal value of `value`. Number items are printed, never stored, so
// they take no room in the text store.
NumberItem numberText(Number value);

// The date and time of one update row: one clock reading, rounded to the
// whole second (50 hundredths or more go up) and only then converted to
// the local date and time, so the date and the time always belong together
// and the time is one the zone's clock shows.
ClockReading readUpdateClock(Host& host);
std::int64_t roundToSecond(const ClockInstant& instant);

// "MM-DD-YYYY" and "HH:MM:SS" of a reading made by readUpdateClock.
Text dateText(TextStore& store, const ClockReading& reading,
              CallSite site = CallSite::here());
Text timeText(TextStore& store, const ClockReading& reading,
              CallSite site = CallSite::here());

// The one-byte text of `code`; "Illegal function call" outside 0 to 255.
Text charText(TextStore& store, int code, CallSite site = CallSite::here());

// `first` followed by `second`; "Illegal function call" beyond 32767
// bytes, tested before any room is sought.
Text concatText(TextStore& store, std::string_view first,
                std::string_view second, CallSite site = CallSite::here());

// Nearest integer, ties to even; "Overflow" outside -32768 to 32767.
std::int16_t roundToInt(Number value, const CallSite& site = CallSite::here());

// The record counter's step: the binary32 sum of the counter and 1.0.
inline Number addOne(Number counter) { return counter + 1.0f; }

// The counter and the total differ unless exactly equal.
inline bool differs(Number counter, Number total) { return counter != total; }

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_VALUE_TEXT_H_
