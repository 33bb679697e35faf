/*
 * Checks how a score's text becomes a number and how those numbers order a ranking. Reading is
 * tested by writing the parsed number out again and comparing texts. Ordering is tested pair by
 * pair over a table sorted from best to worst, then on a mixed list whose expected result is a
 * list of positions.
 */
#include "board/score_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brinmoss {
namespace {

// What a score reads as: its number in normalised form, or "none".
std::string readAs(std::string_view score) {
  const auto number = scoreNumber(score);
  // normalForm copies the digits, so the result does not depend on the bytes of `score`.
  return number ? normalForm(*number) : "none";
}

// In "-00.0100" the integer part shrinks to "0" and the fraction to "01", and the minus stays
// because the fraction is not empty. In "-0.000" the fraction shrinks to nothing, so the minus
// goes too.
TEST(ScoreNumber, ReadsTheNumberTheScoreStartsWith) {
  const struct {
    std::string score;
    std::string number;
  } cases[] = {
      {"1200", "1200"},
      {" 1200", "1200"},
      {"   42 points", "42"},
      {"-5", "-5"},
      {"+5", "5"},
      {"3.5", "3.5"},
      {"5.", "5"},
      {"5.x", "5"},
      {"007", "7"},
      {"000", "0"},
      {"-0", "0"},
      {"-0.000", "0"},
      {"+0.0", "0"},
      {"0.50", "0.5"},
      {"-00.0100", "-0.01"},
      {"1e3", "1"},
      {"1,200", "1"},
      {"12.5.6", "12.5"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      // Spaces only: a tab, a sign apart from its digits, a bare fraction.
      {".5", "none"},
      {"-.5", "none"},
      {"- 5", "none"},
      {"+-5", "none"},
      {"\t5", "none"},
      {"N/A", "none"},
      {"", "none"},
      {"   ", "none"},
      {"-", "none"},
      {std::string("\0"
                   "5",
                   2),
       "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(readAs(c.score), c.number) << c.score;
}

TEST(ScoreNumber, NormalisedPartsPointIntoTheScore) {
  const std::string score = " -0012.3400 pts";
  const auto number = scoreNumber(score);
  ASSERT_TRUE(number);
  EXPECT_TRUE(number->negative);
  EXPECT_EQ(number->integerDigits, "12");
  EXPECT_EQ(number->fractionDigits, "34");
  // Four bytes are passed over: the space, the minus and two leading zeros.
  EXPECT_EQ(number->integerDigits.data(), score.data() + 4);
}

// Scores in ranked order, each group of equal scores between bars.
TEST(ScoreNumber, ComparesExactlyWhateverTheLength) {
  const std::vector<std::vector<std::string>> ranked = {
      {"1000000000000000000000000000001"},
      {"1000000000000000000000000000000", "+1000000000000000000000000000000.0"},
      {"999999999999999999999999999999.99999999999999999999"},
      {"999999999999999999999999999999"},
      {"1200", "01200", " 1200.000"},
      {"1199.99999999999999999999999"},
      {"10"},
      {"9.9"},
      {"9.10", "9.1"},
      {"9.09"},
      {"1", "1e3", "1,200"},
      {"0.000000000000000000000000001"},
      {"0", "-0", "000", "+0.0"},
      {"-0.000000000000000000000000001"},
      {"-1"},
      {"-9.09"},
      {"-9.1"},
      {"-10"},
      {"-1000000000000000000000000000000"},
      {"N/A", "", ".5", "- 5"},
  };
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    for (std::size_t j = 0; j < ranked.size(); ++j) {
      // An earlier group ranks first: i = 0 and j = 1 give 0 - 1 = -1. The exact match relies on
      // compareScores returning just -1, 0 or 1, although its header promises only the sign.
      const int expected = (i > j) - (i < j);
      for (const std::string& a : ranked[i])
        for (const std::string& b : ranked[j])
          EXPECT_EQ(compareScores(a, b), expected) << a << " vs " << b;
    }
  }
}

TEST(ScoreNumber, RankingIsStableAndPutsScoresWithoutANumberLast) {
  const std::vector<std::string_view> scores = {"N/A", "5",  "12", "-3",  "",
                                                "5.0", "12", "x",  "100", "5"};
  // Position 8 holds 100, 2 and 6 hold 12, 1, 5 and 9 equal 5, and 3 holds -3; 0, 4 and 7 have no
  // number.
  const std::vector<std::size_t> expected = {8, 2, 6, 1, 5, 9, 3, 0, 4, 7};
  EXPECT_EQ(rankByScore(scores), expected);
  EXPECT_TRUE(rankByScore({}).empty());
}

}  // namespace
}  // namespace brinmoss
