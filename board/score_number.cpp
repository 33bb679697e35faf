#include "board/score_number.h"

#include <algorithm>
#include <numeric>

namespace brinmoss {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at `at`.
std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - at;
}

// Compares two digit runs without leading zeros as whole numbers.
int compareIntegers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

// Compares two fraction digit runs without trailing zeros.
int compareFractions(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

}  // namespace

namespace {

// The ranking of two read scores: below zero when `a` ranks first.
int rankOrder(const std::optional<ScoreNumber>& a,
              const std::optional<ScoreNumber>& b) {
  if (!a || !b) return int{!a} - int{!b};
  return -compareNumbers(*a, *b);
}

}  // namespace

std::optional<ScoreNumber> scoreNumber(std::string_view score) {
  std::size_t at = 0;
  while (at < score.size() && score[at] == ' ') ++at;
  bool minus = false;
  if (at < score.size() && (score[at] == '+' || score[at] == '-')) {
    minus = score[at] == '-';
    ++at;
  }
  const std::size_t integerLength = digitsAt(score, at);
  if (integerLength == 0) return std::nullopt;
  std::string_view integer = score.substr(at, integerLength);
  at += integerLength;
  std::string_view fraction;
  if (at < score.size() && score[at] == '.') {
    const std::size_t fractionLength = digitsAt(score, at + 1);
    if (fractionLength > 0) fraction = score.substr(at + 1, fractionLength);
  }
  // The last digit stays when every digit is zero: "000" is "0".
  const std::size_t lead = integer.find_first_not_of('0');
  integer.remove_prefix(lead == std::string_view::npos ? integer.size() - 1
                                                       : lead);
  const std::size_t trail = fraction.find_last_not_of('0');
  fraction =
      fraction.substr(0, trail == std::string_view::npos ? 0 : trail + 1);
  ScoreNumber number;
  number.integerDigits = integer;
  number.fractionDigits = fraction;
  number.negative = minus && (integer != "0" || !fraction.empty());
  return number;
}

std::string normalForm(const ScoreNumber& number) {
  std::string text;
  text.reserve(number.integerDigits.size() + number.fractionDigits.size() + 2);
  if (number.negative) text += '-';
  text += number.integerDigits;
  if (!number.fractionDigits.empty()) {
    text += '.';
    text += number.fractionDigits;
  }
  return text;
}

int compareNumbers(const ScoreNumber& a, const ScoreNumber& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int order = compareIntegers(a.integerDigits, b.integerDigits);
  if (order == 0) order = compareFractions(a.fractionDigits, b.fractionDigits);
  // Below zero, the larger magnitude is the smaller number.
  return a.negative ? -order : order;
}

int compareScores(std::string_view a, std::string_view b) {
  return rankOrder(scoreNumber(a), scoreNumber(b));
}

std::vector<std::size_t> rankByScore(
    const std::vector<std::string_view>& scores) {
  // Each score read once; the sort compares the read numbers.
  std::vector<std::optional<ScoreNumber>> numbers;
  numbers.reserve(scores.size());
  for (const std::string_view score : scores)
    numbers.push_back(scoreNumber(score));
  std::vector<std::size_t> order(scores.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Scores that rank alike keep their order by their positions, so the
  // sort needs no memory beyond `order` (a stable sort may ask for a buffer
  // and do without it).
  std::sort(order.begin(), order.end(),
            [&numbers](std::size_t a, std::size_t b) {
              const int rank = rankOrder(numbers[a], numbers[b]);
              return rank < 0 || (rank == 0 && a < b);
            });
  return order;
}

}  // namespace brinmoss
