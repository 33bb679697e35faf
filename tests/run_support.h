// Helpers shared by the tests of the channel and above: a run on the
// in-memory host, and the failure an operation threw.
#ifndef BRINMOSS_TESTS_RUN_SUPPORT_H_
#define BRINMOSS_TESTS_RUN_SUPPORT_H_

#include <functional>
#include <string>

#include "tests/hosts/fault_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"
#include "textio/run.h"

namespace brinmoss::test {

// The code of the Failure that `body` threw, or -1 when it returned.
inline int failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Failure& failed) {
    return failed.code;
  }
  return -1;
}

// A started run on an in-memory host, every file call logged.
struct MemRun {
  MemRun() { startRun(run); }
  // The console bytes written so far.
  const std::string& console() const { return mem.console; }

  MemHost mem;          // files, devices, console, clock
  FaultHost host{mem};  // logs every call; arm() makes one fail
  Run run{host};
};

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_RUN_SUPPORT_H_
