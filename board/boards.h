// The two board files: the ANSI colour board and the plain board.
#ifndef BRINMOSS_BOARD_BOARDS_H_
#define BRINMOSS_BOARD_BOARDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "board/ranking_rows.h"
#include "board/roster.h"
#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

struct Run;

// The words of the boards' rows, which the web page shows too.
inline constexpr std::string_view kTitleRow = "Tarnhold Scoreboard";
inline constexpr std::string_view kUpdatedWords = "Updated: ";
inline constexpr std::string_view kAtWords = " at ";
inline constexpr std::string_view kCreditRow =
    "Scoreboard Generator by Dobrecht";
inline constexpr std::string_view kScoreWords = " with a score of ";
// What follows ESC on the colour board's first row: bold, on every row
// after it.
inline constexpr std::string_view kBoldSetting = "[0;1m";

// ESC followed by "[31m" (red: title and update rows), "[34m" (blue: name
// and score), "[32m" (green: credit and prompt), "[33m" (yellow: number
// and "with a score of").
enum PaletteColour : std::size_t { kRed, kBlue, kGreen, kYellow };
inline constexpr std::array<std::string_view, 4> kPaletteLiterals = {
    "[31m", "[34m", "[32m", "[33m"};
struct AnsiPalette {
  std::array<Text, 4> colours;
};

AnsiPalette buildPalette(Run& run);

// Which players a board shows, in which order, and how.
struct BoardRows {
  // The roster slot of each player line, from the first; empty: line k
  // shows slot k.
  std::vector<std::int16_t> slots;
  // The plain board shows names and scores without their escape
  // sequences.
  bool plainWithoutCodes = false;
};

// The roster slot that player line `line` (from 1) shows.
inline std::int16_t slotOfLine(const BoardRows& rows, std::int16_t line) {
  return rows.slots.empty() ? line
                            : rows.slots.at(static_cast<std::size_t>(line) - 1);
}

// The player lines 1 to `total` as the boards show them, with the update
// reading `updated`: the ranking the web page and the data are made from.
Ranking boardRanking(const Roster& roster, const BoardRows& rows, Number total,
                     const ClockReading& updated);

// The slots 1 to `count` ranked by score (board/score_number.h): highest
// first, scores without a number last, equal scores in roster order.
std::vector<std::int16_t> slotsByScore(const Roster& roster,
                                       std::int16_t count);

// Each writer closes the channel, opens its path for output (replacing the
// old board), writes every row and closes the channel again, printing one
// progress line per player line. `counter` runs from 0 up to `total`, the
// number of player lines. Each returns the reading of its update row.
ClockReading writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                            const AnsiPalette& palette, Number& counter,
                            Number total, const BoardRows& rows = {});
ClockReading writePlainBoard(Run& run, const Text& path, const Roster& roster,
                             Number& counter, Number total,
                             const BoardRows& rows = {});

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_BOARDS_H_
