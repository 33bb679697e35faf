#include "textio/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/run_support.h"

namespace brinmoss {
namespace {

using test::failureOf;

std::string textOf(float value) {
  return std::string(numberText(value).bytes());
}

// An independent rendering from the exact decimal value, which glibc's
// printf gives in full for any double (and so for any float).
std::string referenceNumberText(float value) {
  std::string out(1, std::signbit(value) && value != 0 ? '-' : ' ');
  if (value == 0) return out + "0 ";
  char exact[400];
  std::snprintf(exact, sizeof exact, "%.200e", std::fabs(double{value}));
  std::string digits;
  const char* p = exact;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  int point = std::atoi(p + 1) + 1;  // digits before the decimal point
  // Half up to 16 digits, then half up to 7, by adding 5 at the cut and
  // truncating.
  for (std::size_t keep : {16u, 7u}) {
    if (digits.size() <= keep) continue;
    std::string sum = digits.substr(0, keep + 1);
    int i = static_cast<int>(keep);
    sum[static_cast<std::size_t>(i)] =
        static_cast<char>(sum[static_cast<std::size_t>(i)] + 5);
    for (; i > 0 && sum[static_cast<std::size_t>(i)] > '9'; --i) {
      sum[static_cast<std::size_t>(i)] =
          static_cast<char>(sum[static_cast<std::size_t>(i)] - 10);
      ++sum[static_cast<std::size_t>(i - 1)];
    }
    if (sum[0] > '9') {
      sum[0] = static_cast<char>(sum[0] - 10);
      sum.insert(sum.begin(), '1');
      ++point;
    }
    digits = sum.substr(0, keep + (sum.size() - keep - 1));
    digits.resize(std::min(digits.size(), keep));
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  const int e = point - n;  // exponent of the last digit
  std::string body;
  if (point <= 7 && e >= -7) {
    if (point <= 0) {
      body = "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= n) {
      body = digits + std::string(static_cast<std::size_t>(point - n), '0');
    } else {
      body = digits.substr(0, static_cast<std::size_t>(point)) + "." +
             digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d",
                  point - 1 >= 0 ? '+' : '-', std::abs(point - 1));
    body =
        digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + exponent;
  }
  return out + body + " ";
}

TEST(NumberText, Examples) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.0f, " 1 "},
      {9.0f, " 9 "},
      {10.0f, " 10 "},
      {-1.0f, "-1 "},
      {0.5f, " .5 "},
      {1.0f / 3.0f, " .3333333 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {0.01f, " .01 "},
      {1e-7f, " .0000001 "},
      {1e-8f, " 1E-08 "},
      {1.5e-7f, " 1.5E-07 "},
      {1.25f, " 1.25 "},
      {-2.5e10f, "-2.5E+10 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << c.value;
  }
}

// Every record counter a roster can reach, and the end of the plain form.
TEST(NumberText, WholeNumbersMatchExactDecimalReference) {
  for (std::uint32_t k = 0; k <= 100000; ++k) {
    const float value = static_cast<float>(k);
    ASSERT_EQ(textOf(value), referenceNumberText(value)) << k;
  }
  for (const float value : {9999998.0f, 9999999.0f, 10000000.0f, 10000001.0f,
                            16777216.0f, -32768.0f}) {
    EXPECT_EQ(textOf(value), referenceNumberText(value)) << value;
  }
}

TEST(NumberText, CarryOutOfSevenNinesGoesOnePlaceHigher) {
  // 99999.99609375 is exact in binary32: seven nines, then a 6.
  EXPECT_EQ(textOf(99999.99609375f), " 100000 ");
  EXPECT_EQ(textOf(99999.9921875f), " 99999.99 ");
}

TEST(NumberText, MatchesExactDecimalReference) {
  std::vector<float> values;
  for (int p = -45; p <= 38; ++p) {
    const float power = std::pow(10.0f, static_cast<float>(p));
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0f));
    values.push_back(std::nextafter(power, std::numeric_limits<float>::max()));
  }
  for (std::uint32_t bits : {0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu,
                             0x3F800000u, 0x4B189680u}) {
    values.push_back(std::bit_cast<float>(bits));
  }
  values.push_back(9999999.5f);
  std::mt19937 random(20261222);
  for (int i = 0; i < 60000; ++i) {
    const float value =
        std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
  }
  for (std::uint32_t k = 0; k <= 70000; ++k)
    values.push_back(static_cast<float>(k));
  for (float value : values) {
    ASSERT_EQ(textOf(value), referenceNumberText(value))
        << std::bit_cast<std::uint32_t>(value);
    ASSERT_EQ(textOf(-value), referenceNumberText(-value));
  }
}

// Each field is written as "%02d" (the year "%04d") would write it, for
// any value a host's calendar can give, out-of-range ones included.
TEST(DateAndTime, FieldsZeroPaddedAsPrintfPadsThem) {
  const int values[] = {0,
                        7,
                        42,
                        100,
                        999,
                        2026,
                        10000,
                        -1,
                        -42,
                        -999,
                        -1000,
                        123456789,
                        std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min()};
  for (const int v : values) {
    const ClockReading reading{v, v, v, v, v, v};
    char date[64];
    char time[64];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", v, v, v);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", v, v, v);
    TextStore store;
    EXPECT_EQ(dateText(store, reading).bytes(), date) << v;
    EXPECT_EQ(timeText(store, reading).bytes(), time) << v;
  }
}

TEST(DateAndTime, OneReadingRoundedAsAWhole) {
  const struct {
    ClockReading fields;
    int hundredths;
    const char* date;
    const char* time;
  } cases[] = {
      {{2026, 12, 21, 9, 5, 7}, 0, "12-21-2026", "09:05:07"},
      {{1999, 1, 5, 10, 0, 0}, 49, "01-05-1999", "10:00:00"},
      {{1999, 1, 5, 10, 0, 0}, 50, "01-05-1999", "10:00:01"},
      {{1999, 1, 5, 10, 59, 59}, 50, "01-05-1999", "11:00:00"},
      {{1999, 12, 31, 23, 59, 59}, 50, "01-01-2000", "00:00:00"},
      {{2000, 1, 1, 0, 0, 0}, 0, "01-01-2000", "00:00:00"},
      {{2024, 2, 28, 23, 59, 59}, 99, "02-29-2024", "00:00:00"},
      {{2023, 2, 28, 23, 59, 59}, 99, "03-01-2023", "00:00:00"},
      {{2000, 2, 28, 23, 59, 59}, 50, "02-29-2000", "00:00:00"},
      {{2100, 2, 28, 23, 59, 59}, 50, "03-01-2100", "00:00:00"},
      {{2026, 4, 30, 23, 59, 59}, 50, "05-01-2026", "00:00:00"},
  };
  for (const auto& c : cases) {
    MemHost host;
    TextStore store;
    host.clock = MemHost::at(c.fields, c.hundredths);
    const ClockReading rounded = readUpdateClock(host);
    EXPECT_EQ(dateText(store, rounded).bytes(), c.date);
    EXPECT_EQ(timeText(store, rounded).bytes(), c.time);
  }
}

// Rounding up at the last half second of a month carries into the next
// month, and of a year into the next year; February has 29 days in leap
// years only (2000 is one, 2100 is not).
TEST(DateAndTime, CarryAtEveryMonthEnd) {
  const struct {
    int year;
    int february;
  } years[] = {{2023, 28}, {2024, 29}, {2000, 29}, {2100, 28}};
  for (const auto& [year, february] : years) {
    const int days[] = {31, february, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
      MemHost host;
      TextStore store;
      host.clock = MemHost::at({year, month, days[month - 1], 23, 59, 59}, 50);
      const ClockReading rounded = readUpdateClock(host);
      char expected[32];
      std::snprintf(expected, sizeof expected, "%02d-01-%04d",
                    month == 12 ? 1 : month + 1, month == 12 ? year + 1 : year);
      EXPECT_EQ(dateText(store, rounded).bytes(), expected);
      EXPECT_EQ(timeText(store, rounded).bytes(), "00:00:00");
      // Half a second less stays on the day; the day before the last
      // carries into the last.
      host.clock.hundredths = 49;
      EXPECT_EQ(readUpdateClock(host).day, days[month - 1]);
      host.clock =
          MemHost::at({year, month, days[month - 1] - 1, 23, 59, 59}, 50);
      const ClockReading last = readUpdateClock(host);
      EXPECT_EQ(last.month, month) << year << "-" << month;
      EXPECT_EQ(last.day, days[month - 1]) << year << "-" << month;
    }
  }
}

TEST(CharText, BytesAndLimits) {
  TextStore store;
  EXPECT_EQ(charText(store, 27).bytes(), "\x1b");
  EXPECT_EQ(charText(store, 1).bytes(), "\x01");
  EXPECT_EQ(charText(store, 0).bytes(), std::string(1, '\0'));
  EXPECT_EQ(charText(store, 255).bytes(), "\xff");
  for (int code : {256, -1}) {
    EXPECT_EQ(failureOf([&] { charText(store, code); }), 5) << code;
  }
}

TEST(ConcatText, LengthLimitComesBeforeRoom) {
  TextStore store;
  const std::string big(32767, 'x');
  EXPECT_EQ(concatText(store, big, "").size(), 32767u);
  EXPECT_EQ(failureOf([&] { concatText(store, big, "y"); }), 5);
}

TEST(TextStore, FullStoreIsOutOfStringSpace) {
  TextStore store;
  std::vector<Text> kept;
  kept.push_back(concatText(store, std::string(30000, 'a'), ""));
  kept.push_back(concatText(store, std::string(30000, 'b'), ""));
  EXPECT_EQ(store.used(), 60000u);
  kept.push_back(concatText(store, std::string(762, 'c'), ""));
  EXPECT_EQ(failureOf([&] { charText(store, 65); }), 14);
}

TEST(TextStore, ReplacingATextGivesItsRoomBack) {
  TextStore store;
  Text field = concatText(store, std::string(300, 'a'), "");
  EXPECT_EQ(store.used(), 300u);
  field = concatText(store, std::string(20, 'b'), "");
  EXPECT_EQ(store.used(), 20u);
  field = Text();
  EXPECT_EQ(store.used(), 0u);
}

TEST(TextStore, DeadTextsAreReclaimed) {
  TextStore store;
  for (int i = 0; i < 10; ++i) concatText(store, std::string(30000, 'a'), "");
  EXPECT_EQ(store.used(), 0u);
}

TEST(RoundToInt, TiesToEvenAndRange) {
  const struct {
    float value;
    int result;
  } cases[] = {{10.0f, 10},         {2.5f, 2},         {3.5f, 4}, {-2.5f, -2},
               {-32768.5f, -32768}, {32767.0f, 32767}, {0.5f, 0}, {1.5f, 2}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt(c.value), c.result);
  // Every quarter and the values beside each half across the range, and
  // the smallest sizes, as the default rounding gives them.
  std::vector<float> values = {1e-30f, -1e-30f, 0.0f, -0.0f};
  for (float v = -32768.5f; v < 32767.5f; v += 0.25f) {
    values.push_back(v);
    if (v - std::floor(v) == 0.5f) {
      if (v > -32768.5f) values.push_back(std::nextafter(v, -1e9f));
      values.push_back(std::nextafter(v, 1e9f));
    }
  }
  for (const float v : values)
    ASSERT_EQ(roundToInt(v), static_cast<int>(std::nearbyint(v))) << v;
  for (float bad : {32767.5f, 32768.0f, -32769.0f, 1e10f,
                    std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(failureOf([&] { roundToInt(bad); }), 6) << bad;
  }
}

TEST(RecordCounter, CountsExactlyUpTo2To24) {
  float counter = 0;
  for (int i = 0; i < 100000; ++i) counter = addOne(counter);
  EXPECT_EQ(counter, 100000.0f);
  EXPECT_EQ(addOne(16777216.0f), 16777216.0f);
  EXPECT_TRUE(differs(16777215.0f, 16777216.0f));
}

// The counter's item is stepped with a decimal carry, never made anew
// below 10^7: at every step it is the item numberText makes of its value,
// across every carry up to the first item in the exponent form.
TEST(RecordCounter, ItemIsNumberTextOfItsValueAtEveryStep) {
  RecordCounter counter;
  EXPECT_EQ(counter.value(), 0.0f);
  EXPECT_EQ(counter.item().bytes(), " 0 ");
  int mismatches = 0;
  std::string_view view = counter.item().bytes();
  for (int k = 1; k <= 10000001; ++k) {
    // A view of the item stays its bytes unless addOne says they moved.
    if (!counter.addOne()) {
      ASSERT_EQ(view.data(), counter.item().bytes().data()) << k;
      ASSERT_EQ(view.size(), counter.item().bytes().size()) << k;
    }
    view = counter.item().bytes();
    // Every value near a carry into a new digit, and a spread of others.
    const bool nearCarry = k % 10000 < 3 || k % 10000 > 9997 || k < 2000;
    if ((nearCarry || k % 7919 == 0) &&
        counter.item().bytes() != numberText(counter.value()).bytes()) {
      ++mismatches;
      ADD_FAILURE() << k << ": " << std::string(counter.item().bytes());
      if (mismatches > 5) return;
    }
    ASSERT_EQ(counter.value(), static_cast<float>(k));
  }
  EXPECT_EQ(counter.item().bytes(), " 1E+07 ");
}

}  // namespace
}  // namespace brinmoss

namespace brinmoss {
namespace {

// Seconds and calendar fields turn into each other, across 1970 and a leap
// day.
TEST(CalendarFields, SecondsAndFieldsBothWays) {
  const struct {
    std::int64_t seconds;
    ClockReading fields;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 0}},
      {951782400 + 3661, {2000, 2, 29, 1, 1, 1, 0}},
      {4102444799, {2099, 12, 31, 23, 59, 59, 0}},
  };
  for (const auto& c : cases) {
    const ClockReading got = calendarFields(c.seconds);
    EXPECT_EQ(
        std::make_tuple(got.year, got.month, got.day, got.hour, got.minute,
                        got.second, got.utcOffset),
        std::make_tuple(c.fields.year, c.fields.month, c.fields.day,
                        c.fields.hour, c.fields.minute, c.fields.second, 0))
        << c.seconds;
    EXPECT_EQ(calendarSeconds(c.fields), c.seconds) << c.seconds;
  }
}

}  // namespace
}  // namespace brinmoss
