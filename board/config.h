// The configuration file "Brinmoss.CFG" and its four lines.
#ifndef BRINMOSS_BOARD_CONFIG_H_
#define BRINMOSS_BOARD_CONFIG_H_

#include <string_view>

#include "textio/text.h"

namespace brinmoss {

struct Run;

inline constexpr std::string_view kConfigFileName = "Brinmoss.CFG";

struct BoardConfig {
  Text rosterPath;
  Text ansiBoardPath;
  Text plainBoardPath;
  Text useAnsi;
};

// Reads the four lines, with no end test between them, and closes the
// channel. A missing line ends the run with "Input past end of file". The
// file is "Brinmoss.CFG", found by the name rules, or the host path
// `hostPath` as it is written when one is given.
BoardConfig readConfig(Run& run, std::string_view hostPath = {});

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_CONFIG_H_
