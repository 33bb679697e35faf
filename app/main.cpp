#include "app/run_sequence.h"
#include "host/host-posix.h"

int main() {
  brinmoss::PosixHost host;
  return brinmoss::runBrinmoss(host);
}
