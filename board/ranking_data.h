// The ranking as data: one JSON object in UTF-8, for web pages and for
// exchanging scores between systems.
//
//   {"title": the board's title row,
//    "updated": the plain board's update reading in ISO 8601 with the local
//               offset ("2027-01-04T04:00:00+01:00"),
//    "players": [{"rank", "record", "name", "raw", "score", "points"}, ...]}
//
// Texts are decoded from code page 437; the control bytes 0 to 31 and 127
// stay the control characters they are, escaped as \u00XX, so the object
// is valid JSON for any roster. "name" is the name without its escape
// sequences, "raw" the name as read. "points" is the score's number as the
// ranking by score reads it, written without "+" or leading zeros, when it
// has at most 15 significant digits (so that a reader's double holds it
// exactly); null otherwise.
#ifndef BRINMOSS_BOARD_RANKING_DATA_H_
#define BRINMOSS_BOARD_RANKING_DATA_H_

#include <string>
#include <string_view>

#include "board/ranking_rows.h"
#include "host/host.h"

namespace brinmoss {

std::string rankingData(const Ranking& ranking);

// The local date and time of `reading` with its offset, in ISO 8601:
// "YYYY-MM-DDTHH:MM:SS+HH:MM" ("+00:00" for UTC). An offset that is no
// whole number of minutes, which ISO 8601 cannot write, gives the same
// instant in UTC, ended by "Z".
std::string isoTime(const ClockReading& reading);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_RANKING_DATA_H_
