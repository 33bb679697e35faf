// The web page of the colour board: HTML5 in UTF-8, the board's rows in one
// preformatted block, in the colours the board selects.
//
// The rows are the colour board's as the plain board's update row shows
// them, without the closing prompt row (a web reader cannot press ENTER).
// The colour board's own colours and the escape sequences in the players'
// names and scores pass through one reading of SGR sequences, as a
// terminal would show them: SGR 0, 1, 22, 30-37, 39, 40-47 and 49 are
// honoured (an extended colour, 38 or 48 with its values, is skipped);
// every other escape sequence, and a lone ESC, is dropped; the other
// control bytes 0 to 31 and 127 are left out; bytes 128 to 255 are the
// characters of code page 437. Roster text stands only in element content,
// escaped; the only attributes are the page's own. The page holds no
// script and fetches nothing, and says so in a Content-Security-Policy.
#ifndef BRINMOSS_BOARD_WEB_PAGE_H_
#define BRINMOSS_BOARD_WEB_PAGE_H_

#include <string>

#include "board/ranking_rows.h"

namespace brinmoss {

// The page's bytes; its title is the board's title row.
std::string webPage(const Ranking& ranking);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_WEB_PAGE_H_
