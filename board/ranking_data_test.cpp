/*
 * Compares the ranking's JSON with literal expected text, from the time and string helpers up to
 * the whole object. The object tests build their Ranking by hand: texts made with a TextStore go
 * into roster slots, and the players point at those slots. No sorting takes place, so the players
 * appear in the order the test lists them.
 */
#include "board/ranking_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "textio/text.h"

namespace brinmoss {
namespace {

// A reading lists year, month, day, hour, minute, second and the offset in seconds. 20700 seconds
// are 345 minutes, hence "+05:45". In the last case 1172 seconds are 19 minutes and 32 seconds,
// and taking them from 00:10:00 crosses into the previous year.
TEST(RankingData, UpdatedIsIsoTimeWithTheLocalOffset) {
  const struct {
    ClockReading reading;
    std::string iso;
  } cases[] = {
      {{2027, 1, 4, 9, 5, 3, 0}, "2027-01-04T09:05:03+00:00"},
      {{2027, 1, 4, 9, 5, 3, 3600}, "2027-01-04T09:05:03+01:00"},
      {{2000, 2, 28, 20, 29, 59, -12600}, "2000-02-28T20:29:59-03:30"},
      {{1999, 12, 31, 23, 59, 59, 20700}, "1999-12-31T23:59:59+05:45"},
      {{1970, 1, 1, 0, 0, 0, 0}, "1970-01-01T00:00:00+00:00"},
      {{12345, 6, 7, 8, 9, 10, 0}, "+12345-06-07T08:09:10+00:00"},
      // An offset with seconds (a zone's old local mean time): the same
      // instant in UTC.
      {{1930, 1, 1, 0, 10, 0, 1172}, "1929-12-31T23:50:28Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(isoTime(c.reading), c.iso) << c.iso;
}

TEST(RankingData, StringsAreValidJsonForAnyBytes) {
  EXPECT_EQ(jsonString("J\x94rg \xC9\xCD\xBB"), "\"Jörg ╔═╗\"");
  EXPECT_EQ(jsonString("\"\\/"), "\"\\\"\\\\/\"");
  // The length 11 is given because the text starts with a zero byte, which would otherwise end it
  // at once.
  EXPECT_EQ(jsonString(std::string("\x00\x01\x1b[1m\t\r\n\x1f\x7f", 11)),
            "\"\\u0000\\u0001\\u001b[1m\\u0009\\u000d\\u000a\\u001f\\u007f\"");
}

TEST(RankingData, TheWholeObject) {
  TextStore store;
  Roster roster;
  const std::vector<std::pair<std::string, std::string>> records = {
      {"12", "Second"},
      {" 1200 gold", "\x1b[35mOdda\x1b[0;1m"},
      {"N/A", "\"Q\"\\"},
  };
  // Slots count from 1, hence k + 1, and fill throws if a slot is skipped.
  for (std::size_t k = 0; k < records.size(); ++k) {
    RosterEntry& entry = roster.fill(static_cast<std::int16_t>(k + 1));
    entry.scoreText = makeText(store, records[k].first);
    entry.nameText = makeText(store, records[k].second);
  }
  Ranking ranking;
  ranking.updated = {2027, 1, 4, 4, 0, 0, 3600};
  // Ranks 1 and 2 hold records 2 and 1, so output that confused the two fields would not match.
  ranking.players = {{1, 2, &roster.slot(2)},
                     {2, 1, &roster.slot(1)},
                     {3, 3, &roster.slot(3)}};
  EXPECT_EQ(
      rankingData(ranking),
      "{\n"
      "  \"title\": \"Tarnhold Scoreboard\",\n"
      "  \"updated\": \"2027-01-04T04:00:00+01:00\",\n"
      "  \"players\": [\n"
      "    {\"rank\": 1, \"record\": 2, \"name\": \"Odda\", \"raw\": "
      "\"\\u001b[35mOdda\\u001b[0;1m\", \"score\": \" 1200 gold\", "
      "\"points\": 1200},\n"
      "    {\"rank\": 2, \"record\": 1, \"name\": \"Second\", \"raw\": "
      "\"Second\", \"score\": \"12\", \"points\": 12},\n"
      "    {\"rank\": 3, \"record\": 3, \"name\": \"\\\"Q\\\"\\\\\", "
      "\"raw\": \"\\\"Q\\\"\\\\\", \"score\": \"N/A\", \"points\": null}\n"
      "  ]\n"
      "}\n");
  ranking.players.clear();
  EXPECT_EQ(rankingData(ranking),
            "{\n"
            "  \"title\": \"Tarnhold Scoreboard\",\n"
            "  \"updated\": \"2027-01-04T04:00:00+01:00\",\n"
            "  \"players\": []\n"
            "}\n");
}

// Digits are counted after normalising: 1234567890.12345 has 10 + 5 and passes, and one more
// fraction digit gives null. Zeros at the end of an integer count, so 1 with fifteen zeros is
// null, while zeros at the start of a fraction below one do not.
TEST(RankingData, PointsAreTheScoresNumberWithinFifteenDigits) {
  const struct {
    std::string score;
    std::string points;
  } cases[] = {
      {" 1200", "1200"},
      {"-5", "-5"},
      {"3.5", "3.5"},
      {"1,200", "1"},
      {"N/A", "null"},
      {"", "null"},
      {".5", "null"},
      {"+007", "7"},
      {"-0", "0"},
      {"5.", "5"},
      {"1.2300", "1.23"},
      {"1e3", "1"},
      {"123456789012345", "123456789012345"},
      {"1234567890123456", "null"},
      {"1234567890.12345", "1234567890.12345"},
      {"1234567890.123456", "null"},
      {"0.000000000000000000001", "0.000000000000000000001"},
      {"1000000000000000", "null"},
      {"123456789012345678901234567890", "null"},
  };
  TextStore store;
  Roster roster;
  Ranking ranking;
  for (const auto& c : cases) {
    // The first case makes slot 1 and later cases get the same slot back, so each overwrites the
    // score before it.
    RosterEntry& entry = roster.fill(1);
    entry.scoreText = makeText(store, c.score);
    ranking.players = {{1, 1, &roster.slot(1)}};
    const std::string data = rankingData(ranking);
    const std::string key = "\"points\": ";
    // "points" is the last field of a player, so its value ends at the next "}".
    const std::size_t at = data.find(key) + key.size();
    EXPECT_EQ(data.substr(at, data.find('}', at) - at), c.points) << c.score;
  }
}

}  // namespace
}  // namespace brinmoss
