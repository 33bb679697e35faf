#include "textio/value_text.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "textio/failure.h"

namespace brinmoss {

namespace {

// A non-negative whole number in base 10^9, least significant limb first.
class BigNat {
 public:
  explicit BigNat(std::uint32_t value) { limbs_.push_back(value); }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  std::string decimal() const {
    std::string out = std::to_string(limbs_.back());
    char part[16];
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      std::snprintf(part, sizeof part, "%09u", limbs_[i]);
      out += part;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

// Rounds the digit string `digits` (value digits * 10^exponent) to `keep`
// significant digits, half up.
void roundDigits(std::string& digits, int& exponent, std::size_t keep) {
  if (digits.size() <= keep) return;
  const bool up = digits[keep] >= '5';
  exponent += static_cast<int>(digits.size() - keep);
  digits.resize(keep);
  if (!up) return;
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    // All nines: the single digit 1, one place higher.
    exponent += static_cast<int>(keep);
    digits = "1";
  } else {
    ++digits[i - 1];
  }
}

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

NumberItem::NumberItem(std::string_view text)
    : size_(static_cast<std::uint8_t>(text.size())) {
  std::memcpy(bytes_, text.data(), text.size());
}

NumberItem numberText(Number value) {
  const char sign = std::signbit(value) && value != 0.0f ? '-' : ' ';

  // Whole numbers below 10,000,000 (every record counter) are their own
  // digits in the plain form.
  const float magnitude = value < 0.0f ? -value : value;
  if (magnitude < 1e7f &&
      static_cast<float>(static_cast<std::uint32_t>(magnitude)) == magnitude) {
    auto whole = static_cast<std::uint32_t>(magnitude);
    const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000) +
                       (whole >= 10000) + (whole >= 100000) +
                       (whole >= 1000000);
    NumberItem number;
    number.size_ = static_cast<std::uint8_t>(digits + 2);
    number.bytes_[0] = sign;
    number.bytes_[digits + 1] = ' ';
    // Two digits at a time, from the last.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233"
        "34353637383940414243444546474849505152535455565758596061626364656667"
        "6869707172737475767778798081828384858687888990919293949596979899";
    char* at = number.bytes_ + digits;
    for (; whole >= 100; whole /= 100, at -= 2) {
      const std::uint32_t pair = (whole % 100) * 2;
      at[0] = kPairs[pair + 1];
      at[-1] = kPairs[pair];
    }
    if (whole >= 10) {
      at[0] = kPairs[whole * 2 + 1];
      at[-1] = kPairs[whole * 2];
    } else {
      at[0] = static_cast<char>('0' + whole);
    }
    return number;
  }

  std::string item(1, sign);
  if (!std::isfinite(value)) {
    item += std::isnan(value) ? "NaN " : "Inf ";
    return NumberItem(item);
  }

  // The exact decimal value of |value| as digits * 10^exponent.
  std::string digits = "0";
  int exponent = 0;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto field = static_cast<int>((bits >> 23) & 0xFFu);
  std::uint32_t significand = bits & 0x7FFFFFu;
  int power = -149;  // value = significand * 2^power
  if (field != 0) {
    significand |= 0x800000u;
    power = field - 150;
  }
  if (significand != 0) {
    BigNat number(significand);
    for (int i = 0; i < std::abs(power); ++i)
      number.multiply(power > 0 ? 2 : 5);
    digits = number.decimal();
    exponent = power < 0 ? power : 0;
    roundDigits(digits, exponent, 16);
    roundDigits(digits, exponent, 7);
    while (digits.size() > 1 && digits.back() == '0') {
      digits.pop_back();
      ++exponent;
    }
  }

  const int n = static_cast<int>(digits.size());
  const int e = exponent;
  if (e + n <= 7 && e >= -7) {
    if (e >= 0) {
      item += digits;
      item.append(static_cast<std::size_t>(e), '0');
    } else if (e + n > 0) {
      item += digits.substr(0, static_cast<std::size_t>(e + n));
      item += '.';
      item += digits.substr(static_cast<std::size_t>(e + n));
    } else {
      item += '.';
      item.append(static_cast<std::size_t>(-(e + n)), '0');
      item += digits;
    }
  } else {
    const int x = e + n - 1;
    item += digits[0];
    if (n > 1) {
      item += '.';
      item += digits.substr(1);
    }
    item += 'E';
    item += x >= 0 ? '+' : '-';
    item += twoDigits(std::abs(x));
  }
  item += ' ';
  return NumberItem(item);
}

const NumberItem& CounterText::of(Number counter) {
  // One more than a whole number from 0 to 9,999,998: the digits count up.
  if (whole_ && counter == value_ + 1.0f && counter < 1e7f) {
    char* digits = item_.bytes_ + 1;
    int last = item_.size_ - 3;  // the item is the sign, digits, a space
    while (last >= 0 && digits[last] == '9') digits[last--] = '0';
    if (last >= 0) {
      ++digits[last];
    } else {
      // 9, 99, ...: one digit more, a 1 and zeros.
      digits[0] = '1';
      digits[item_.size_ - 2] = '0';
      digits[item_.size_ - 1] = ' ';
      ++item_.size_;
    }
  } else {
    item_ = numberText(counter);
  }
  value_ = counter;
  whole_ = counter >= 0.0f && counter < 1e7f &&
           static_cast<float>(static_cast<std::uint32_t>(counter)) == counter;
  return item_;
}

std::int64_t roundToSecond(const ClockInstant& instant) {
  const bool up = instant.hundredths >= 50 &&
                  instant.seconds < std::numeric_limits<std::int64_t>::max();
  return instant.seconds + (up ? 1 : 0);
}

ClockReading readUpdateClock(Host& host) {
  return host.localTime(roundToSecond(host.readClock()));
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
