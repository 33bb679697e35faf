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
  // Called right after each failure report.
  std::function<void(const Failure&)> reported = {};
  // Called with each file's name as configured before the run opens it,
  // and with "" when the run is done with it.
  std::function<void(std::string_view)> fileStep = {};
  // Called at each open with what the name designates
  // (TextChannel::watchResolved).
  std::function<void(const ResolvedName&)> resolved = {};
};

// Runs the whole job and returns the exit status: 0 for a completed run,
// the failure's number for a failed one.
int runBrinmoss(Host& host, const RunOptions& options = {});

}  // namespace brinmoss

#endif  // BRINMOSS_APP_RUN_SEQUENCE_H_
