// The program's one job, start to end, on any host.
#ifndef BRINMOSS_APP_RUN_SEQUENCE_H_
#define BRINMOSS_APP_RUN_SEQUENCE_H_

#include <functional>
#include <string_view>

#include "host/host.h"
#include "textio/failure.h"
#include "textio/file_name.h"

namespace brinmoss {

struct RunOptions {
  bool noWait = false;  // never pause for a key after a failure
  // The host path of the configuration (--config); empty: Brinmoss.CFG,
  // found by the name rules.
  std::string_view configFile = {};
  // How the boards are shaped: the first `top` players (0: all of them),
  // ranked by score, the plain board without escape sequences.
  int top = 0;
  bool sortByScore = false;
  bool plainWithoutCodes = false;
  // The host paths of the web page (--html) and the ranking data (--json),
  // written after the plain board from its rows; none when empty.
  std::string_view webPagePath = {};
  std::string_view rankingDataPath = {};
  // Called right after each failure report.
  std::function<void(const Failure&)> reported = {};
  // Called with each file's name as configured before the run opens it,
  // with the line of the configuration that names it (0: the configuration
  // itself, or a file named on the command line), and with "" when the run
  // is done with it.
  std::function<void(std::string_view, std::size_t)> fileStep = {};
  // Called at each open with what the name designates
  // (TextChannel::watchResolved).
  std::function<void(const ResolvedName&)> resolved = {};
};

// Runs the whole job and returns the exit status: 0 for a completed run,
// the failure's number for a failed one.
int runBrinmoss(Host& host, const RunOptions& options = {});

// The configuration's name as the run's lines give it: Brinmoss.CFG, or
// the host path of --config.
std::string_view configName(const RunOptions& options);

}  // namespace brinmoss

#endif  // BRINMOSS_APP_RUN_SEQUENCE_H_
