#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/run_sequence.h"
#include "app/verbose_host.h"
#include "host/diagnostics.h"

#if defined(BRINMOSS_HOST_HEADER)
// A test build of the program on a host of the tests' (tests/quick_host.h).
#include BRINMOSS_HOST_HEADER
#elif defined(_WIN32)
#include "host/win32/host-win32.h"
using RealHost = brinmoss::Win32Host;
#else
#include "host/posix/host-posix.h"
using RealHost = brinmoss::PosixHost;
#endif

namespace {

// Writes `text` on standard output and closes it; a write or a close that
// fails (a full device, a closed stream, a reader gone) is "brinmoss: write
// error: <reason>" on standard error and status 1.
int writeOut(std::string_view text) {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a reader gone is a write error
#endif
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  int error = errno;
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (!failed) return 0;
  std::fprintf(stderr, "brinmoss: write error: %s\n",
               error != 0 ? std::strerror(error) : "unknown error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using brinmoss::CommandLine;
  // Nothing before the run asks for memory: every allocation of a run is
  // the run's, and one that fails is its "Out of memory".
  const CommandLine options = brinmoss::parseCommandLine(argc, argv);
  switch (options.action) {
    case CommandLine::Action::Help: {
      // The help is made from the device table at its first use; without
      // memory for it, it ends as its write errors do.
      const std::string* text = nullptr;
      try {
        text = &brinmoss::helpText();
      } catch (const std::bad_alloc&) {
        std::fputs("brinmoss: write error: out of memory\n", stderr);
        return 1;
      }
      return writeOut(*text);
    }
    case CommandLine::Action::Version:
      return writeOut(brinmoss::versionText());
    case CommandLine::Action::UsageError:
      brinmoss::writeUsageError(stderr, options.unknown);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  RealHost host;
  if (!options.verbose) return brinmoss::runBrinmoss(host, {options.noWait});
  return brinmoss::runVerbose(
      host, stderr, options.noWait,
      {.journal = brinmoss::streamIsJournal(stderr),
       .machine = {
           .path = brinmoss::pathFacts,
           .user = brinmoss::runUser,
           .rootTree = brinmoss::rootTreeFacts,
           .options = {"--verbose", options.noWait ? "--no-wait" : ""}}});
}
