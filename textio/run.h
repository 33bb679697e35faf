// The start and end of a run: the run's shared state, the failure report,
// the pause for a key, and the end-of-run actions.
//
// A run ends by throwing RunEnded from failRun or endRun, after every step
// of the ending is done; the entry point catches it and exits with its
// status. Nothing else catches it.
#ifndef BRINMOSS_TEXTIO_RUN_H_
#define BRINMOSS_TEXTIO_RUN_H_

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "textio/call_site.h"
#include "textio/channel.h"
#include "textio/failure.h"
#include "textio/text.h"

namespace brinmoss {

struct RunEnded {
  int status;
};

struct ConsoleState {
  int outputColumn = 0;
  std::string pending;  // bytes of the line being written
};

struct Run {
  explicit Run(Host& h) : host(h), channel(*this) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Host& host;
  FailureCode currentFailure = 0;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  bool breakDisabled = false;
  std::vector<std::function<void()>> endActions;
  // The program's call that is under way; a failure reports its address.
  CallSite site;
  TextStore store;
  ConsoleState console;
  TextChannel channel;
};

inline constexpr std::string_view kModuleName = "BRINMOSS";

void startRun(Run& run);
[[noreturn]] void failRun(Run& run, FailureCode code);
[[noreturn]] void endRun(Run& run);
void addEndAction(Run& run, std::function<void()> action);

// "SSSS:OOOO": the code unit (from the caller's file name) and the offset
// (from its line) of a call in the program's own code.
std::string callSiteAddress(const CallSite& site);

// Records the program's call under way, for the failure report.
inline void enterCall(Run& run, const CallSite& site) { run.site = site; }

// A new stored text; "Out of string space" when it does not fit.
Text makeText(Run& run, std::string bytes);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_RUN_H_
