#include "textio/run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace brinmoss {

namespace {

constexpr unsigned kOldestHost = 0x0200;
constexpr unsigned kOldestSupportedHost = 0x020A;

// Where a memory failure of the program's own code that names no site of
// its own is reported.
constexpr CallSite kMemorySite = CallSite::here();

// A memory failure while the ending runs is reported like any other, but
// the ending is tried again only this often: memory that does not come
// back must not keep the run from ending.
constexpr int kMemoryRetries = 3;

bool isRunFailure(FailureCode code) {
  return code != 0 && code < failure::kFirstStartupFailure;
}

// The report is made in a buffer of its own: it is written when no memory
// may be left.
void writeReport(Host& host, FailureCode code, const CallSite& site) {
  char report[160];
  std::size_t size = 0;
  const auto add = [&](std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), sizeof report - size);
    std::memcpy(report + size, bytes.data(), n);
    size += n;
  };
  add("\r\n");
  add(failureText(code));
  if (code < failure::kFirstStartupFailure) {
    add(" in module ");
    add(kModuleName);
    add(" at address ");
    add(callSiteAddressText(site).view());
  }
  add("\r\n");
  host.writeConsole(std::string_view(report, size));
}

void pauseForKey(Host& host) {
  host.writeConsole("\r\nHit any key to return to system");
  host.shortPause();
  host.discardKeys();
  host.readKey();
  host.writeConsole("\r\n");
}

}  // namespace

// The start and the end of a run, over the run's private state.
class RunFrame {
 public:
  static bool start(Run& run) {
    const unsigned version = run.host.version();
    if (version < kOldestHost) return false;
    if (version < kOldestSupportedHost) {
      fail(failure::kRequiresNewerHost, CallSite::here());
    }
    run.outputIsConsole = run.host.stdoutIsConsole();
    run.inputIsConsole = run.host.stdinIsConsole();
    run.host.disableBreak();
    run.breakDisabled_ = true;
    addAction(run, [&run] { run.channel.closeAll(); });
    return true;
  }

  static void addAction(Run& run, std::function<void()> action) {
    run.endActions_.push_back(std::move(action));
  }

  static int failed(Run& run, const Failure& failure) {
    // Copied without allocating: the cause is shared.
    Failure current = failure;
    run.console.flush();
    // A failure while the end-of-run actions close the open file gives a
    // second report with the same address, and the ending starts again.
    int memoryRetries = kMemoryRetries;
    for (;;) {
      run.currentFailure_ = current.code;
      writeReport(run.host, current.code, current.site);
      tellReported(run, current);
      try {
        runEndActions(run);
        break;
      } catch (const Failure& again) {
        current.code = again.code;
        current.cause = again.cause;
      } catch (const std::bad_alloc&) {
        if (memoryRetries-- == 0) break;
        current = Failure{failure::kOutOfMemory, kMemorySite};
      }
    }
    // The last failure reported decides: a start-up failure finds nothing
    // changed and never pauses.
    if (isRunFailure(run.currentFailure_)) {
      if (run.ending_.mayPause && run.inputIsConsole && run.outputIsConsole)
        pauseForKey(run.host);
      restoreBreak(run);
    }
    return exitStatusFor(run.currentFailure_);
  }

  static int ended(Run& run, CallSite site) {
    run.currentFailure_ = 0;
    run.console.flush();
    try {
      runEndActions(run);
    } catch (Failure& failure) {
      if (!failure.site.known()) failure.site = site;
      throw;
    }
    restoreBreak(run);
    return 0;
  }

 private:
  static void runEndActions(Run& run) {
    for (const auto& action : run.endActions_) action();
  }

  static void restoreBreak(Run& run) {
    if (run.breakDisabled_) {
      run.host.restoreBreak();
      run.breakDisabled_ = false;
    }
  }

  static void tellReported(Run& run, const Failure& failure) {
    if (!run.ending_.reported) return;
    try {
      run.ending_.reported(failure);
    } catch (const std::bad_alloc&) {
      // What the caller adds beside the report is lost; the run ends.
    }
  }
};

void addEndAction(Run& run, std::function<void()> action) {
  RunFrame::addAction(run, std::move(action));
}

bool startRun(Run& run) { return RunFrame::start(run); }

int failRun(Run& run, const Failure& failed) {
  return RunFrame::failed(run, failed);
}

int endRun(Run& run, CallSite site) { return RunFrame::ended(run, site); }

int runProgram(Run& run, const std::function<int(Run&)>& job) {
  try {
    if (!startRun(run)) return exitStatusFor(0xFFFF);
    return job(run);
  } catch (const Failure& failed) {
    return failRun(run, failed);
  } catch (const std::bad_alloc&) {
    // Any allocation of the run that fails: "Out of memory", reported and
    // ended like every other failure.
    return failRun(run, Failure{failure::kOutOfMemory, kMemorySite});
  }
}

}  // namespace brinmoss
