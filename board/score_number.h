// The number a score stands for, and the ranking by score.
//
// A score is the text of a record's score line. Its number is what the
// text starts with after its leading spaces (byte 32 only): an optional
// "+" or "-", one or more digits, and optionally "." followed by one or
// more digits. Nothing else is read: " 1200" is 1200, "007" is 7, "5." is
// 5, "1e3" and "1,200" are 1, "-0" is 0; ".5", "N/A", "- 5" and "" have no
// number. Numbers compare exactly, whatever their length.
#ifndef BRINMOSS_BOARD_SCORE_NUMBER_H_
#define BRINMOSS_BOARD_SCORE_NUMBER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brinmoss {

// A score's number in its normalised form. The views point into the score
// that was read, so they live as long as its bytes.
struct ScoreNumber {
  // True only for a number below zero: "-0" and "-0.00" are zero.
  bool negative = false;
  // The integer digits without leading zeros: "0" for a number below one.
  std::string_view integerDigits;
  // The fraction digits without trailing zeros: empty for a whole number.
  std::string_view fractionDigits;
};

// The number `score` starts with, or nothing when it has none.
std::optional<ScoreNumber> scoreNumber(std::string_view score);

// The number written out in its normalised form, which is also a JSON
// number: "-12.5", "0", "1200".
std::string normalForm(const ScoreNumber& number);

// Below zero when `a` is less than `b`, zero when they are equal, above
// zero when `a` is greater.
int compareNumbers(const ScoreNumber& a, const ScoreNumber& b);

// The order of two scores on a board ranked by score: below zero when `a`
// ranks before `b` (its number is higher, or only it has one), zero when
// they rank alike (equal numbers, or neither has one), above zero when
// `a` ranks after `b`.
int compareScores(std::string_view a, std::string_view b);

// The positions (from 0) of `scores` in their ranked order: highest number
// first, scores without a number after every score with one, scores that
// rank alike in the order they are given.
std::vector<std::size_t> rankByScore(
    const std::vector<std::string_view>& scores);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_SCORE_NUMBER_H_
