// The real POSIX host with short waits, for a test build of the program
// (brinmoss_quick): the device limit and the lock wait come from
// BRINMOSS_TEST_DEVICE_TIMEOUT_MS and BRINMOSS_TEST_LOCK_WAIT_MS (2000 and
// 1000 ms when unset), so that the real-host tests of timeouts and locks
// spend no 30 seconds in waits. Only that build reads them.
#ifndef BRINMOSS_TESTS_QUICK_HOST_H_
#define BRINMOSS_TESTS_QUICK_HOST_H_

#include <chrono>
#include <cstdlib>

#include "host/posix/host-posix.h"

namespace brinmoss::test {

class QuickHost : public PosixHost {
 protected:
  int deviceTimeoutMs() override {
    return milliseconds("BRINMOSS_TEST_DEVICE_TIMEOUT_MS", 2000);
  }
  std::chrono::milliseconds lockWait() override {
    return std::chrono::milliseconds(
        milliseconds("BRINMOSS_TEST_LOCK_WAIT_MS", 1000));
  }

 private:
  static int milliseconds(const char* variable, int otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : otherwise;
  }
};

}  // namespace brinmoss::test

using RealHost = brinmoss::test::QuickHost;

#endif  // BRINMOSS_TESTS_QUICK_HOST_H_
