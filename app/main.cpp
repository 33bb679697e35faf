#include "app/run_sequence.h"

#ifdef _WIN32
#include "host/host-win32.h"
using RealHost = brinmoss::Win32Host;
#else
#include "host/host-posix.h"
using RealHost = brinmoss::PosixHost;
#endif

int main() {
  RealHost host;
  return brinmoss::runBrinmoss(host);
}
