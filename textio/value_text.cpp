#include "textio/value_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "textio/failure.h"

namespace brinmoss {

namespace {

// Two decimal digits per entry, "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Writes the decimal digits of `value` (below 10^9) ending just before
// `end`; returns where they start.
char* writeDigitsBefore(char* end, std::uint32_t value) {
  for (; value >= 100; value /= 100) {
    const std::uint32_t pair = (value % 100) * 2;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (value >= 10) {
    *--end = kDigitPairs[value * 2 + 1];
    *--end = kDigitPairs[value * 2];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// The significant digits of a finite binary32 magnitude, exactly: its
// value is digits[0, count) * 10^exponent, the digits cut after the 17
// that the rounding to 16 and then to 7 digits reads.
struct SignificantDigits {
  // The exact value has at most 112 digits (2^24 * 5^149 < 10^112).
  char buffer[117];
  char* digits = buffer;
  int count = 0;
  int exponent = 0;
};

void exactDigits(std::uint32_t significand, int power, SignificantDigits& out) {
  // value = significand * 2^power. Trailing zero bits of a value with a
  // fraction are dropped first, so a whole number has a power of 0 or more.
  if (power < 0) {
    const int shift = std::min(std::countr_zero(significand), -power);
    significand >>= shift;
    power += shift;
  }
  // The exact value in base 10^9 limbs, least significant first.
  constexpr std::uint64_t kBase = 1000000000;
  std::uint32_t limbs[13];
  int size = 1;
  limbs[0] = significand;  // below 2^24
  const auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase)
      limbs[size++] = static_cast<std::uint32_t>(carry % kBase);
  };
  if (power > 0) {
    // 2^power, by factors of at most 2^29.
    for (int left = power; left > 0; left -= 29)
      multiply(std::uint32_t{1} << std::min(left, 29));
  } else if (power < 0) {
    // 2^power = 5^-power / 10^-power, by factors of at most 5^12.
    out.exponent = power;
    static constexpr std::uint32_t kFives[] = {
        1,     5,      25,      125,     625,      3125,     15625,
        78125, 390625, 1953125, 9765625, 48828125, 244140625};
    for (int left = -power; left > 0; left -= 12)
      multiply(kFives[std::min(left, 12)]);
  }
  // The digits, written from the least significant limb back; every limb
  // below the top one has all 9 of its digits.
  char* const end = out.buffer + sizeof out.buffer;
  char* first = end;
  for (int i = 0; i < size; ++i) {
    char* const limbEnd = first;
    first = writeDigitsBefore(first, limbs[i]);
    if (i != size - 1) {
      while (first != limbEnd - 9) *--first = '0';
    }
  }
  const int total = static_cast<int>(end - first);
  out.digits = first;
  out.count = std::min(total, 17);
  out.exponent += total - out.count;
}

// Rounds digits[0, count) (value digits * 10^exponent) to `keep`
// significant digits, half up.
void roundDigits(SignificantDigits& number, int keep) {
  if (number.count <= keep) return;
  const bool up = number.digits[keep] >= '5';
  number.exponent += number.count - keep;
  number.count = keep;
  if (!up) return;
  int i = keep;
  while (i > 0 && number.digits[i - 1] == '9') number.digits[--i] = '0';
  if (i == 0) {
    // All nines: the single digit 1, one place higher.
    number.exponent += keep;
    number.digits[0] = '1';
    number.count = 1;
  } else {
    ++number.digits[i - 1];
  }
}

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[(month - 1 + 12) % 12];
}

}  // namespace

NumberItem numberText(Number value) {
  NumberItem item;
  char* to = item.bytes_;
  *to++ = std::signbit(value) && value != 0.0f ? '-' : ' ';
  const auto put = [&to](std::string_view bytes) {
    for (const char c : bytes) *to++ = c;
  };
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto field = static_cast<int>((bits >> 23) & 0xFFu);
  std::uint32_t significand = bits & 0x7FFFFFu;
  if (field == 0xFF) {
    put(significand != 0 ? "NaN " : "Inf ");
    item.size_ = static_cast<std::uint8_t>(to - item.bytes_);
    return item;
  }
  int power = -149;  // value = significand * 2^power
  if (field != 0) {
    significand |= 0x800000u;
    power = field - 150;
  }
  SignificantDigits number;
  if (significand == 0) {
    number.digits[0] = '0';
    number.count = 1;
  } else {
    exactDigits(significand, power, number);
    roundDigits(number, 16);
    roundDigits(number, 7);
    while (number.count > 1 && number.digits[number.count - 1] == '0') {
      --number.count;
      ++number.exponent;
    }
  }

  const int n = number.count;
  const int e = number.exponent;
  const std::string_view digits(number.digits, static_cast<std::size_t>(n));
  if (e + n <= 7 && e >= -7) {
    if (e >= 0) {
      put(digits);
      put(std::string_view("0000000", static_cast<std::size_t>(e)));
    } else if (e + n > 0) {
      put(digits.substr(0, static_cast<std::size_t>(e + n)));
      put(".");
      put(digits.substr(static_cast<std::size_t>(e + n)));
    } else {
      put(".");
      put(std::string_view("0000000", static_cast<std::size_t>(-(e + n))));
      put(digits);
    }
  } else {
    const int x = e + n - 1;
    put(digits.substr(0, 1));
    if (n > 1) {
      put(".");
      put(digits.substr(1));
    }
    put(x >= 0 ? "E+" : "E-");
    const int magnitude = std::abs(x);  // at most 45
    put(std::string_view(kDigitPairs + magnitude * 2, 2));
  }
  put(" ");
  item.size_ = static_cast<std::uint8_t>(to - item.bytes_);
  return item;
}

ClockReading roundToSecond(ClockReading r) {
  if (r.hundredths >= 50) {
    ++r.second;
    if (r.second == 60) {
      r.second = 0;
      if (++r.minute == 60) {
        r.minute = 0;
        if (++r.hour == 24) {
          r.hour = 0;
          if (++r.day > daysInMonth(r.year, r.month)) {
            r.day = 1;
            if (++r.month > 12) {
              r.month = 1;
              ++r.year;
            }
          }
        }
      }
    }
  }
  r.hundredths = 0;
  return r;
}

ClockReading readUpdateClock(Host& host) {
  return roundToSecond(host.readClock());
}

Text dateText(TextStore& store, const ClockReading& reading, CallSite site) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", reading.year);
  return makeText(
      store,
      twoDigits(reading.month) + "-" + twoDigits(reading.day) + "-" + year,
      site);
}

Text timeText(TextStore& store, const ClockReading& reading, CallSite site) {
  return makeText(store,
                  twoDigits(reading.hour) + ":" + twoDigits(reading.minute) +
                      ":" + twoDigits(reading.second),
                  site);
}

Text charText(TextStore& store, int code, CallSite site) {
  if (code < 0 || code > 255) fail(failure::kIllegalFunctionCall, site);
  const char byte = static_cast<char>(code);
  return makeText(store, std::string_view(&byte, 1), site);
}

Text concatText(TextStore& store, std::string_view first,
                std::string_view second, CallSite site) {
  if (first.size() + second.size() > kMaxTextLength) {
    fail(failure::kIllegalFunctionCall, site);
  }
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return makeText(store, joined, site);
}

std::int16_t roundToInt(Number value, CallSite site) {
  // A whole number in range (every record counter) is itself.
  if (value >= -32768.0f && value <= 32767.0f) {
    const auto whole = static_cast<std::int16_t>(value);
    if (static_cast<Number>(whole) == value) return whole;
  }
  // nearbyint rounds ties to even in the default rounding mode; the float
  // widens to double exactly.
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    fail(failure::kOverflow, site);
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace brinmoss
