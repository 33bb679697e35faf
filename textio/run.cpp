#include "textio/run.h"

#include <string>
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

void writeReport(Run& run, FailureCode code, const CallSite& site) {
  std::string report = "\r\n";
  report += failureText(code);
  if (code < failure::kFirstStartupFailure) {
    report += " in module ";
    report += kModuleName;
    report += " at address ";
    report += callSiteAddress(site);
  }
  report += "\r\n";
  run.host.writeConsole(report);
}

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
  for (;;) {
    run.currentFailure = code;
    writeReport(run, code, failed.site);
    if (run.reported) run.reported(code);
    try {
      runEndActions(run);
      break;
    } catch (const Failure& again) {
      code = again.code;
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
  }
}

}  // namespace brinmoss
