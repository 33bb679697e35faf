// Helpers shared by the unit tests: a run on the in-memory host, and the
// status it ended with.
#ifndef BRINMOSS_TESTS_SUPPORT_H_
#define BRINMOSS_TESTS_SUPPORT_H_

#include <functional>
#include <string>

#include "host/mem_host.h"
#include "textio/run.h"

namespace brinmoss::test {

// The status that `body` ended the run with, or -1 when it returned.
inline int endedWith(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return -1;
}

// A started run on an in-memory host whose console starts empty.
struct MemRun {
  MemRun() : run(host) {
    startRun(run);
    host.events.clear();
  }
  // The console bytes written after the start.
  const std::string& console() const { return host.console; }

  MemHost host;
  Run run;
};

// The report line of a failure, without its address.
inline std::string reportOf(std::string_view message) {
  return "\r\n" + std::string(message) + " in module BRINMOSS at address ";
}

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_SUPPORT_H_
