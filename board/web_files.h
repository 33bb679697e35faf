// The web page and the ranking data as files, written as a board is: one
// at a time on the channel, locked, and replaced whole once complete.
#ifndef BRINMOSS_BOARD_WEB_FILES_H_
#define BRINMOSS_BOARD_WEB_FILES_H_

#include <string_view>

#include "board/ranking_rows.h"

namespace brinmoss {

struct Run;

// Each closes the channel, opens the host path `path` for output, writes
// the whole file and closes the channel; a failure ends the run as a
// board's does.
void writeWebPage(Run& run, std::string_view path, const Ranking& ranking);
void writeRankingData(Run& run, std::string_view path, const Ranking& ranking);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_WEB_FILES_H_
