#include <cstdio>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run_sequence.h"
#include "app/verbose_host.h"
#include "host/diagnostics.h"

#ifdef _WIN32
#include "host/host-win32.h"
using RealHost = brinmoss::Win32Host;
#else
#include "host/host-posix.h"
using RealHost = brinmoss::PosixHost;
#endif

int main(int argc, char** argv) {
  using brinmoss::CommandLine;
  const CommandLine options = brinmoss::parseCommandLine(
      std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (options.action) {
    case CommandLine::Action::Help:
      std::fputs(brinmoss::helpText().data(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(brinmoss::versionText().data(), stdout);
      return 0;
    case CommandLine::Action::UsageError:
      std::fputs(brinmoss::usageError(options.unknown).c_str(), stderr);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  RealHost host;
  if (!options.verbose) return brinmoss::runBrinmoss(host, {options.noWait});
  return brinmoss::runVerbose(host, stderr, options.noWait,
                              {.journal = brinmoss::streamIsJournal(stderr),
                               .ownerOf = brinmoss::fileOwner});
}
