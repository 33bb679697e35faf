// The two board files: the ANSI colour board and the plain board.
#ifndef BRINMOSS_BOARD_BOARDS_H_
#define BRINMOSS_BOARD_BOARDS_H_

#include <array>
#include <cstdint>
#include <vector>

#include "board/roster.h"
#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

struct Run;

// ESC followed by "[31m" (red: title and update rows), "[34m" (blue: name
// and score), "[32m" (green: credit and prompt), "[33m" (yellow: number
// and "with a score of").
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

// The slots 1 to `count` ranked by score (board/score_number.h): highest
// first, scores without a number last, equal scores in roster order.
std::vector<std::int16_t> slotsByScore(const Roster& roster,
                                       std::int16_t count);

// Each writer closes the channel, opens its path for output (replacing the
// old board), writes every row and closes the channel again, printing one
// progress line per player line. `counter` runs from 0 up to `total`, the
// number of player lines.
void writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                    const AnsiPalette& palette, Number& counter, Number total,
                    const BoardRows& rows = {});
void writePlainBoard(Run& run, const Text& path, const Roster& roster,
                     Number& counter, Number total, const BoardRows& rows = {});

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_BOARDS_H_
