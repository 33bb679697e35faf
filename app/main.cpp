#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "app/check.h"
#include "app/command_line.h"
#include "app/run_sequence.h"
#include "app/verbose_host.h"
#include "host/diagnostics.h"
#include "host/working_directory.h"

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
      brinmoss::writeUsageError(stderr, options.error);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  // -C: the run starts in DIR, as if it had been started there; the one
  // step before the host is made, so that every name of the run stands
  // behind it. DIR ends where its argument ends.
  if (!options.directory.empty()) {
    if (const char* reason =
            brinmoss::changeWorkingDirectory(options.directory.data())) {
      brinmoss::writeDirectoryError(stderr, options.directory, reason);
      return 2;
    }
  }
  const brinmoss::RunOptions run = {
      .noWait = options.noWait,
      .configFile = options.configFile,
      .top = options.top,
      .sortByScore = options.sortByScore,
      .plainWithoutCodes = options.plainWithoutCodes,
      .webPagePath = options.webPage,
      .rankingDataPath = options.rankingData};
  RealHost host;
  if (!options.verbose && !options.check)
    return brinmoss::runBrinmoss(host, run);
  // The hints repeat the run's own arguments in the command they give.
  const std::span<char* const> arguments = {argv + 1, argv + argc};
  brinmoss::Diagnostics& machine = host.diagnostics();
  if (options.check) {
    return brinmoss::runCheck(
        host, stdout, run,
        {.journal = machine.streamIsJournal(stdout), .options = arguments});
  }
  return brinmoss::runVerbose(
      host, stderr, run,
      {.journal = machine.streamIsJournal(stderr), .options = arguments});
}
