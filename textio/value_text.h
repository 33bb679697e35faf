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
  std::string_view bytes() const { return {bytes_ + start_, size_}; }

 private:
  friend NumberItem numberText(Number value);
  friend class RecordCounter;
  NumberItem() = default;
  // A whole number below 10^7: its sign position, digits and space, the
  // space at kWholeEnd - 1.
  void setWhole(bool negative, std::uint32_t whole);
  // A non-negative whole number below 10^7 made one greater: the digits
  // count up with a decimal carry; a carry out of the first digit makes
  // the sign position a 1 and puts a new sign position before it. True
  // when the bytes start one earlier.
  bool stepWhole() {
    char* digit = bytes_ + kWholeEnd - 2;
    while (*digit == '9') *digit-- = '0';
    if (*digit == ' ') {
      *digit = '1';
      bytes_[--start_] = ' ';
      ++size_;
      return true;
    }
    ++*digit;
    return false;
  }
  static constexpr std::uint8_t kWholeEnd = 23;
  char bytes_[24];  // 14 bytes at most, and room for 8-byte copies
  std::uint8_t start_ = 0;
  std::uint8_t size_ = 0;
};

// The number item of `value`: sign position, up to 7 significant digits in
// the plain or the exponent form, and one trailing space, from the exact
// decimal value of `value`. Number items are printed, never stored, so
// they take no room in the text store.
NumberItem numberText(Number value);

inline Number addOne(Number counter);

// The record counter: a Number from 0, raised by addOne, with its number
// item, which is always numberText of its value. Below 10^7 the item is
// the whole-number form of numberText, and raising the counter counts its
// digits up instead of making them anew: in place, unless a digit is
// added, so that a view of the item's bytes shows the new number.
class RecordCounter {
 public:
  RecordCounter() : item_(numberText(0)) {}
  Number value() const { return value_; }
  const NumberItem& item() const { return item_; }
  // True when the item's bytes moved or changed their length; false when
  // they changed in place, and a view of them taken before holds the new
  // item.
  [[nodiscard]] bool addOne() {
    value_ = brinmoss::addOne(value_);
    if (value_ < 10000000.0f) return item_.stepWhole();
    newItem();
    return true;
  }

 private:
  // numberText of the value, beyond the whole-number form.
  [[gnu::noinline]] void newItem();

  Number value_ = 0;
  NumberItem item_;
};

// The date and time of one update row: one clock reading, rounded to the
// whole second (50 hundredths or more go up) and only then converted to
// the local date and time, so the date and the time always belong together
// and the time is one the zone's clock shows.
ClockReading readUpdateClock(Host& host);
std::int64_t roundToSecond(const ClockInstant& instant);

// The calendar fields of `seconds` counted from 1970-01-01 00:00:00 on a
// clock without a zone (utcOffset 0), and the seconds of such fields: the
// one conversion between the two.
ClockReading calendarFields(std::int64_t seconds);
std::int64_t calendarSeconds(const ClockReading& fields);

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
[[noreturn]] void failRounding(const CallSite& site);
inline std::int16_t roundToInt(Number value,
                               const CallSite& site = CallSite::here()) {
  // The values that round into range; NaN is not one of them.
  if (!(value >= -32768.5f && value < 32767.5f)) failRounding(site);
  // Below 2^22 in size, adding 1.5 * 2^23 gives a sum in [2^23, 2^24),
  // where binary32 holds exactly the whole numbers: the sum is rounded to
  // one, ties to even (the default rounding; the shift is even), and taking
  // the shift away again is exact.
  constexpr Number kShift = 12582912.0f;
  const Number rounded = (value + kShift) - kShift;
  return static_cast<std::int16_t>(rounded);
}

// The record counter's step: the binary32 sum of the counter and 1.0.
inline Number addOne(Number counter) { return counter + 1.0f; }

// The counter and the total differ unless exactly equal.
inline bool differs(Number counter, Number total) { return counter != total; }

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_VALUE_TEXT_H_
