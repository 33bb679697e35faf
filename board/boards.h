// The two board files: the ANSI colour board and the plain board.
#ifndef BRINMOSS_BOARD_BOARDS_H_
#define BRINMOSS_BOARD_BOARDS_H_

#include <array>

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

// Each writer closes the channel, opens its path for output (replacing the
// old board), writes every row and closes the channel again, printing one
// progress line per player line. `counter` runs from 0 up to `total`.
void writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                    const AnsiPalette& palette, Number& counter, Number total);
void writePlainBoard(Run& run, const Text& path, const Roster& roster,
                     Number& counter, Number total);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_BOARDS_H_
