// The ranking as the boards of a run show it, for the web page and the
// ranking data that the same run writes beside them.
#ifndef BRINMOSS_BOARD_RANKING_ROWS_H_
#define BRINMOSS_BOARD_RANKING_ROWS_H_

#include <vector>

#include "board/roster.h"
#include "host/host.h"

namespace brinmoss {

// One player row of the boards.
struct RankedPlayer {
  int rank = 0;    // its number item on the boards, from 1
  int record = 0;  // its place in the roster, from 1
  const RosterEntry* entry = nullptr;
};

struct Ranking {
  // The plain board's update row: the page shows it, and the data's
  // "updated" is the same reading.
  ClockReading updated;
  std::vector<RankedPlayer> players;  // in board order
};

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_RANKING_ROWS_H_
