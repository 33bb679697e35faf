// The program's one job, start to end, on any host.
#ifndef BRINMOSS_APP_RUN_SEQUENCE_H_
#define BRINMOSS_APP_RUN_SEQUENCE_H_

#include "host/host.h"

namespace brinmoss {

// Runs the whole job and returns the exit status: 0 for a completed run,
// the failure's number for a failed one.
int runBrinmoss(Host& host);

}  // namespace brinmoss

#endif  // BRINMOSS_APP_RUN_SEQUENCE_H_
