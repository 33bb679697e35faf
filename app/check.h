// --check: what a run would meet, found before a first run or as a unit's
// ExecStartPre=. It reads the configuration and the roster as a run reads
// them, looks at where each board would go without opening anything for
// output, and tells every problem it finds, with the lines and hints of
// --verbose, on standard output; the boards and the console are untouched.
#ifndef BRINMOSS_APP_CHECK_H_
#define BRINMOSS_APP_CHECK_H_

#include <cstdio>
#include <string_view>

#include "app/verbose_host.h"
#include "host/host.h"

namespace brinmoss {

// Tells what a run would meet on `out`, ending with one line that sums it
// up, and returns 0 when a run would complete (warnings or not), else the
// exit status of the first failure a run would meet. The configuration is
// `options`' configFile (--config), or Brinmoss.CFG; its page and data
// files are looked at as the boards are.
int runCheck(Host& host, std::FILE* out, const RunOptions& options = {},
             VerboseSettings settings = {});

}  // namespace brinmoss

#endif  // BRINMOSS_APP_CHECK_H_
