/*
 * Builds the ranking's JSON text by appending to one string: the head, then one object per player
 * in the order given, then the closing brackets. Names and scores go through jsonString, which
 * decodes and escapes them, while the points are worked out from the undecoded score and written
 * without quotes. The players hold pointers to roster entries, so the roster must still exist
 * during the call.
 */
#include "board/ranking_data.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "board/boards.h"
#include "board/code_page.h"
#include "board/escape_sequences.h"
#include "board/score_number.h"
#include "textio/value_text.h"

namespace brinmoss {

namespace {

constexpr std::size_t kMostDigits = 15;

// `value` in at least `width` digits, zeros in front.
void appendPadded(std::string& out, long long value, std::size_t width) {
  // `value` must not be negative, as its sign would count as a digit: -5 in four digits would give
  // "00-5".
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The digits from the first that is not zero to the last: 1200 has 4,
// 0.05 has 1, 0 has 1.
std::size_t significantDigits(const ScoreNumber& number) {
  if (number.integerDigits != "0")
    return number.integerDigits.size() + number.fractionDigits.size();
  // The "0" before the point does not count: 0.05 has the fraction "05", whose first other digit
  // is at 1, so 2 - 1 = 1.
  const std::size_t lead = number.fractionDigits.find_first_not_of('0');
  return lead == std::string_view::npos ? 1
                                        : number.fractionDigits.size() - lead;
}

std::string points(std::string_view score) {
  const std::optional<ScoreNumber> number = scoreNumber(score);
  if (!number || significantDigits(*number) > kMostDigits) return "null";
  return normalForm(*number);
}

// The reading's fields moved by `seconds`.
ClockReading shifted(const ClockReading& reading, int seconds) {
  return calendarFields(calendarSeconds(reading) + seconds);
}

}  // namespace

std::string isoTime(const ClockReading& reading) {
  const bool wholeMinutes = reading.utcOffset % 60 == 0;
  // Local time is UTC plus the offset, so taking the offset away gives UTC.
  const ClockReading shown =
      wholeMinutes ? reading : shifted(reading, -reading.utcOffset);
  std::string text;
  // Years beyond four digits take a sign, as ISO 8601 writes them.
  if (shown.year > 9999) text += '+';
  if (shown.year < 0) text += '-';
  // The sign is already written, so only the magnitude is padded: year -5 becomes "-0005".
  appendPadded(text, std::llabs(shown.year), 4);
  text += '-';
  appendPadded(text, shown.month, 2);
  text += '-';
  appendPadded(text, shown.day, 2);
  text += 'T';
  appendPadded(text, shown.hour, 2);
  text += ':';
  appendPadded(text, shown.minute, 2);
  text += ':';
  appendPadded(text, shown.second, 2);
  if (!wholeMinutes) return text + 'Z';
  const int offset = reading.utcOffset / 60;
  text += offset < 0 ? '-' : '+';
  // Splitting the magnitude keeps a second sign out of the minutes: -210 minutes gives 3 and 30,
  // written "-03:30".
  appendPadded(text, std::abs(offset) / 60, 2);
  text += ':';
  appendPadded(text, std::abs(offset) % 60, 2);
  return text;
}

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes from 128 up are negative and would pass the test for control
    // bytes without this cast.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      appendUtf8(out, byte);
    }
  }
  out += '"';
  return out;
}

std::string rankingData(const Ranking& ranking) {
  std::string data = "{\n  \"title\": ";
  data += jsonString(kTitleRow);
  data += ",\n  \"updated\": ";
  data += jsonString(isoTime(ranking.updated));
  data += ",\n  \"players\": [";
  // Written before each player and given its comma after the first, so no comma follows the last
  // player.
  const char* separator = "\n    ";
  for (const RankedPlayer& player : ranking.players) {
    const std::string_view name = player.entry->nameText.bytes();
    const std::string_view score = player.entry->scoreText.bytes();
    data += separator;
    separator = ",\n    ";
    data += "{\"rank\": ";
    data += std::to_string(player.rank);
    data += ", \"record\": ";
    data += std::to_string(player.record);
    data += ", \"name\": ";
    data += jsonString(withoutEscapeSequences(name));
    data += ", \"raw\": ";
    data += jsonString(name);
    data += ", \"score\": ";
    data += jsonString(score);
    data += ", \"points\": ";
    data += points(score);
    data += '}';
  }
  data += ranking.players.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return data;
}

}  // namespace brinmoss
