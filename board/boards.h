// The two board files: the ANSI colour board and the plain board.
#ifndef BRINMOSS_BOARD_BOARDS_H_
#define BRINMOSS_BOARD_BOARDS_H_

#include <array>
#include <cstddef>
#include <string_view>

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

// Each writer closes the channel, opens its path for output (replacing the
// old board), writes every row and closes the channel again, printing one
// progress line per player line. `counter` runs from 0 up to `total`.
// Each returns the reading of its update row.
ClockReading writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                            const AnsiPalette& palette, Number& counter,
                            Number total);
ClockReading writePlainBoard(Run& run, const Text& path, const Roster& roster,
                             Number& counter, Number total);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_BOARDS_H_
