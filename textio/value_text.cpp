#include "textio/value_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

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

// 10^0 to 10^19.
constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

constexpr std::uint64_t tenTo(int power) {
  return kPowersOfTen[static_cast<std::size_t>(power)];
}

// How many decimal digits `value` (not 0) has.
int digitCount(std::uint64_t value) {
  // The digits of 2^w - 1, w the value's bit width: one less at most.
  const auto below = static_cast<int>((std::bit_width(value) * 1233) >> 12);
  return below + (value >= tenTo(below));
}

// A decimal value: digits * 10^exponent, `digits` having `count` digits.
struct Decimal {
  std::uint64_t digits = 0;
  int count = 1;
  int exponent = 0;
};

// Multiplies limbs[0] (below 2^24) by 2^power, or for a negative power by
// 5^-power (2^power = 5^-power / 10^-power), in base 10^9 limbs, least
// significant first; returns how many limbs the product has. Kept out of
// line: whole numbers, the common case, never need it.
[[gnu::noinline]] int scaleLimbs(std::uint32_t (&limbs)[13], int power) {
  constexpr std::uint64_t kBase = 1000000000;
  int size = 1;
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
    // By factors of at most 2^29.
    for (int left = power; left > 0; left -= 29)
      multiply(std::uint32_t{1} << std::min(left, 29));
  } else {
    // By factors of at most 5^12.
    static constexpr std::uint32_t kFives[] = {
        1,     5,      25,      125,     625,      3125,     15625,
        78125, 390625, 1953125, 9765625, 48828125, 244140625};
    for (int left = -power; left > 0; left -= 12)
      multiply(kFives[std::min(left, 12)]);
  }
  return size;
}

// The exact decimal value of significand * 2^power (significand not 0),
// cut after the 17 leading digits that the rounding to 16 and then to 7
// digits reads.
Decimal leadingDigits(std::uint32_t significand, int power) {
  // Trailing zero bits of a value with a fraction are dropped first, so a
  // whole number has a power of 0 or more.
  if (power < 0) {
    const int shift = std::min(std::countr_zero(significand), -power);
    significand >>= shift;
    power += shift;
  }
  // The exact value: at most 2^24 * 5^149 < 10^112, or 2^128.
  std::uint32_t limbs[13];
  limbs[0] = significand;
  int size = 1;
  if (power != 0) size = scaleLimbs(limbs, power);
  Decimal out;
  out.exponent = power < 0 ? power : 0;
  int next = size - 1;
  out.digits = limbs[next];
  out.count = digitCount(out.digits);
  while (next > 0 && out.count < 17) {
    const int need = 17 - out.count;
    --next;
    if (need >= 9) {
      out.digits = out.digits * tenTo(9) + limbs[next];
      out.count += 9;
    } else {
      out.digits = out.digits * tenTo(need) + limbs[next] / tenTo(9 - need);
      out.count = 17;
      out.exponent += 9 - need;
    }
  }
  out.exponent += 9 * next;  // the limbs left unread
  return out;
}

// Rounds to `keep` significant digits, half up: only the first digit cut
// off decides.
void roundDigits(Decimal& number, int keep) {
  if (number.count <= keep) return;
  const int cut = number.count - keep;
  const bool up = number.digits / tenTo(cut - 1) % 10 >= 5;
  number.digits = number.digits / tenTo(cut) + (up ? 1 : 0);
  number.exponent += cut;
  number.count = digitCount(number.digits);  // keep + 1 after 99...9
}

// A whole number of at most 7 digits is its own exact decimal value:
// nothing is cut or rounded, and its trailing zeros are printed as its
// digits (the plain form), so they are kept. Sets `whole` to it.
inline bool wholeBelowTenMillion(std::uint32_t significand, int power,
                                 std::uint32_t& whole) {
  // Below 2^24 every such value has a power from -23 to 0.
  if (power > 0 || power < -23) return false;
  const int shift = -power;
  if ((significand & ((std::uint32_t{1} << shift) - 1)) != 0) return false;
  whole = significand >> shift;
  return whole < 10000000;
}

// Writes `value` as "%0*d" writes it with `width`: a '-' before a
// negative value, then zeros up to `width` bytes in all, then the digits.
// Returns the end of what it wrote: `width` bytes, or more (11 at most)
// for a value that needs more.
char* putZeroPadded(char* to, int value, int width) {
  char digits[12];
  char* const end = digits + sizeof digits;
  const auto magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                   : static_cast<std::uint32_t>(value);
  const char* const first = writeDigitsBefore(end, magnitude);
  if (value < 0) *to++ = '-';
  for (auto n = (end - first) + (value < 0 ? 1 : 0); n < width; ++n)
    *to++ = '0';
  std::memcpy(to, first, static_cast<std::size_t>(end - first));
  return to + (end - first);
}

// The three `fields`, each zero-padded to its width, joined by `between`.
Text threeFields(TextStore& store, std::array<int, 3> fields,
                 std::array<int, 3> widths, char between,
                 const CallSite& site) {
  char text[3 * 12 + 2];
  char* at = text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) *at++ = between;
    at = putZeroPadded(at, fields[i], widths[i]);
  }
  return makeText(
      store, std::string_view(text, static_cast<std::size_t>(at - text)), site);
}

}  // namespace

void NumberItem::setWhole(bool negative, std::uint32_t whole) {
  bytes_[kWholeEnd - 1] = ' ';
  char* const digits = writeDigitsBefore(bytes_ + kWholeEnd - 1, whole);
  digits[-1] = negative ? '-' : ' ';
  start_ = static_cast<std::uint8_t>(digits - 1 - bytes_);
  size_ = static_cast<std::uint8_t>(kWholeEnd - start_);
}

NumberItem numberText(Number value) {
  NumberItem item;
  char* to = item.bytes_;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0 && (bits << 1) != 0;  // no -0
  *to++ = negative ? '-' : ' ';
  const auto field = static_cast<int>((bits >> 23) & 0xFFu);
  std::uint32_t significand = bits & 0x7FFFFFu;
  if (field == 0xFF) {
    std::memcpy(to, significand != 0 ? "NaN " : "Inf ", 4);
    item.size_ = 5;
    return item;
  }
  int power = -149;  // value = significand * 2^power
  if (field != 0) {
    significand |= 0x800000u;
    power = field - 150;
  }
  std::uint32_t whole = 0;
  if (significand == 0 || wholeBelowTenMillion(significand, power, whole)) {
    item.setWhole(negative, whole);
    return item;
  }
  Decimal number = leadingDigits(significand, power);
  roundDigits(number, 16);
  roundDigits(number, 7);
  while (number.digits % 10 == 0) {
    number.digits /= 10;
    ++number.exponent;
  }

  // The at most 7 digits, with 8 readable bytes after each of them.
  char text[16];
  const char* const digits =
      writeDigitsBefore(text + 8, static_cast<std::uint32_t>(number.digits));
  const auto n = static_cast<int>(text + 8 - digits);
  // At most 7 digits or zeros at a time, each copied as 8 bytes: the item
  // has room for them.
  const auto put = [&to](const char* from, int count) {
    std::memcpy(to, from, 8);
    to += count;
  };
  static constexpr char kZeros[] = "0000000";
  const int e = number.exponent;
  if (e + n <= 7 && e >= -7) {
    if (e >= 0) {
      put(digits, n);
      put(kZeros, e);
    } else if (e + n > 0) {
      put(digits, e + n);
      *to++ = '.';
      put(digits + e + n, -e);
    } else {
      *to++ = '.';
      put(kZeros, -(e + n));
      put(digits, n);
    }
  } else {
    const int x = e + n - 1;
    *to++ = digits[0];
    if (n > 1) {
      *to++ = '.';
      put(digits + 1, n - 1);
    }
    *to++ = 'E';
    *to++ = x >= 0 ? '+' : '-';
    const int magnitude = x >= 0 ? x : -x;  // at most 45
    *to++ = kDigitPairs[magnitude * 2];
    *to++ = kDigitPairs[magnitude * 2 + 1];
  }
  *to++ = ' ';
  item.size_ = static_cast<std::uint8_t>(to - item.bytes_);
  return item;
}

void RecordCounter::newItem() { item_ = numberText(value_); }

std::int64_t roundToSecond(const ClockInstant& instant) {
  const bool up = instant.hundredths >= 50 &&
                  instant.seconds < std::numeric_limits<std::int64_t>::max();
  return instant.seconds + (up ? 1 : 0);
}

ClockReading readUpdateClock(Host& host) {
  return host.localTime(roundToSecond(host.readClock()));
}

Text dateText(TextStore& store, const ClockReading& reading, CallSite site) {
  return threeFields(store, {reading.month, reading.day, reading.year},
                     {2, 2, 4}, '-', site);
}

Text timeText(TextStore& store, const ClockReading& reading, CallSite site) {
  return threeFields(store, {reading.hour, reading.minute, reading.second},
                     {2, 2, 2}, ':', site);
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

void failRounding(const CallSite& site) { fail(failure::kOverflow, site); }

ClockReading calendarFields(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss ofDay{time - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(ofDay.hours().count()),
          static_cast<int>(ofDay.minutes().count()),
          static_cast<int>(ofDay.seconds().count()),
          0};
}

std::int64_t calendarSeconds(const ClockReading& fields) {
  using namespace std::chrono;
  const sys_days day{year{fields.year} / fields.month / fields.day};
  const sys_seconds time = day + hours{fields.hour} + minutes{fields.minute} +
                           std::chrono::seconds{fields.second};
  return time.time_since_epoch().count();
}

}  // namespace brinmoss
