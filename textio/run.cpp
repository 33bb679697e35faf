#include "textio/run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace brinmoss {

namespace {

constexpr unsigned kOldestHost = 0x0200;
constexpr unsigned kOldestSupportedHost = 0x020A;

void pauseForKey(Run& run) {
  Host& host = run.host;
  host.writeConsole("\r\nHit any key to return to system");
  host.shortPause();
  host.discardKeys();
  host.readKey();
  host.writeConsole("\r\n");
}

void runEndActions(Run& run) {
  for (const auto& action : run.endActions) action();
}

void restoreBreak(Run& run) {
  if (run.breakDisabled) {
    run.host.restoreBreak();
    run.breakDisabled = false;
  }
}

// The report is made in a buffer of its own: it is written when no memory
// may be left.
void writeReport(Run& run, FailureCode code, const CallSite& site) {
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
  run.host.writeConsole(std::string_view(report, size));
}

// Where a memory failure of the program's own code that names no site of
// its own is reported.
constexpr CallSite kMemorySite = CallSite::here();

// A memory failure while the ending runs is reported like any other, but
// the ending is tried again only this often: memory that does not come
// back must not keep the run from ending.
constexpr int kMemoryRetries = 3;

}  // namespace

void addEndAction(Run& run, std::function<void()> action) {
  run.endActions.push_back(std::move(action));
}

bool startRun(Run& run) {
  const unsigned version = run.host.version();
  if (version < kOldestHost) return false;
  if (version < kOldestSupportedHost) {
    fail(failure::kRequiresNewerHost, CallSite::here());
  }
  run.outputIsConsole = run.host.stdoutIsConsole();
  run.inputIsConsole = run.host.stdinIsConsole();
  run.host.disableBreak();
  run.breakDisabled = true;
  addEndAction(run, [&run] { run.channel.closeAll(); });
  return true;
}

int failRun(Run& run, const Failure& failed) {
  FailureCode code = failed.code;
  run.console.flush();
  // A failure while the end-of-run actions close the open file gives a
  // second report with the same address, and the ending starts again.
  CallSite site = failed.site;
  int memoryRetries = kMemoryRetries;
  for (;;) {
    run.currentFailure = code;
    writeReport(run, code, site);
    if (run.reported) {
      try {
        run.reported(code);
      } catch (const std::bad_alloc&) {
        // What the caller adds beside the report is lost; the run ends.
      }
    }
    try {
      runEndActions(run);
      break;
    } catch (const Failure& again) {
      code = again.code;
    } catch (const std::bad_alloc&) {
      if (memoryRetries-- == 0) break;
      code = failure::kOutOfMemory;
      site = kMemorySite;
    }
  }
  if (code < failure::kFirstStartupFailure) {
    if (run.mayPause && run.inputIsConsole && run.outputIsConsole)
      pauseForKey(run);
    restoreBreak(run);
  }
  return exitStatusFor(code);
}

int endRun(Run& run, CallSite site) {
  run.currentFailure = 0;
  run.console.flush();
  try {
    runEndActions(run);
  } catch (Failure& failed) {
    if (!failed.site.known()) failed.site = site;
    throw;
  }
  restoreBreak(run);
  return 0;
}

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
