#include "textio/run.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "textio/print.h"

namespace brinmoss {

namespace {

constexpr unsigned kOldestHost = 0x0200;
constexpr unsigned kOldestSupportedHost = 0x020A;

std::uint16_t hash16(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFFu));
}

void pauseForKey(Run& run) {
  Host& host = run.host;
  host.writeConsole("\r\nHit any key to return to system");
  host.shortPause();
  host.discardKeys();
  host.readKey();
  host.writeConsole("\r\n");
}

void runEndActions(Run& run) {
  // A failure inside an action starts a nested failRun, which runs the
  // actions again from the first and never returns here.
  for (const auto& action : run.endActions) action();
}

void restoreBreak(Run& run) {
  if (run.breakDisabled) {
    run.host.restoreBreak();
    run.breakDisabled = false;
  }
}

}  // namespace

std::string callSiteAddress(const CallSite& site) {
  std::string_view file = site.file;
  const auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  const unsigned unit = hash16(file);
  const unsigned offset = (site.line * 8u + 5u) & 0xFFFFu;
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", unit, offset);
  return text;
}

Text makeText(Run& run, std::string bytes) {
  if (!run.store.take(bytes.size())) failRun(run, failure::kOutOfStringSpace);
  return Text(run.store, std::move(bytes));
}

void addEndAction(Run& run, std::function<void()> action) {
  run.endActions.push_back(std::move(action));
}

void startRun(Run& run) {
  const unsigned version = run.host.version();
  if (version < kOldestHost) throw RunEnded{exitStatusFor(0xFFFF)};
  if (version < kOldestSupportedHost) {
    failRun(run, failure::kRequiresNewerHost);
  }
  run.outputIsConsole = run.host.stdoutIsConsole();
  run.inputIsConsole = run.host.stdinIsConsole();
  run.host.disableBreak();
  run.breakDisabled = true;
  addEndAction(run, [&run] { run.channel.closeAll(); });
}

void failRun(Run& run, FailureCode code) {
  run.currentFailure = code;
  consoleFlush(run);
  std::string report = "\r\n";
  report += failureText(code);
  const bool startup = code >= failure::kFirstStartupFailure;
  if (!startup) {
    report += " in module ";
    report += kModuleName;
    report += " at address ";
    report += callSiteAddress(run.site);
  }
  report += "\r\n";
  run.host.writeConsole(report);

  runEndActions(run);
  if (!startup) {
    if (run.inputIsConsole && run.outputIsConsole) pauseForKey(run);
    restoreBreak(run);
  }
  throw RunEnded{exitStatusFor(code)};
}

void endRun(Run& run) {
  run.currentFailure = 0;
  consoleFlush(run);
  runEndActions(run);
  restoreBreak(run);
  throw RunEnded{0};
}

}  // namespace brinmoss
