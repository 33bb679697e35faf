#include "app/check.h"

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/diagnosis.h"
#include "board/config.h"
#include "board/roster.h"
#include "host/forwarding_host.h"
#include "host/host_path.h"
#include "textio/devices.h"
#include "textio/file_name.h"
#include "textio/host_failure.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

// The run's host with its console left alone: --check writes its own
// lines and no transcript, and never clears the screen.
class QuietHost : public ForwardingHost {
 public:
  explicit QuietHost(Host& base) : ForwardingHost(base) {}
  void writeConsole(std::string_view) override {}
  void clearScreen() override {}
};

// A problem found without opening the file: its failure and why.
struct Found {
  FailureCode code = 0;
  std::string reason;
};

// What would stop a run from writing the disk file at `path`, found from
// what the machine says of it and of its folder.
Found boardProblem(Host& host, const std::string& path) {
  // A run by root: the walk's own refusal.
  if (const HostStatus refused = host.checkPath(path); !refused.ok())
    return {failureFor(HostStep::OpenOutput, refused.error()), refused.words()};
  Diagnostics& machine = host.diagnostics();
  const PathReport facts = machine.describePath(path);
  // Rights are known where the owner is.
  const bool rightsKnown = !facts.owner.empty();
  if (facts.exists) {
    if (facts.directory)
      return {failure::kPathFileAccessError, "it is a directory"};
    if (!facts.regular) return {};  // what a device does is the run's to see
    if (facts.readOnlyMedium)
      return {failure::kPermissionDenied, "the medium is read-only"};
    if (facts.readOnlyAttribute || (rightsKnown && !facts.writable))
      return {failure::kPathFileAccessError, "this user may not write it"};
    return {};
  }
  if (!facts.known) return {};
  const PathReport folder =
      machine.describePath(folderOf(path, host.nameFlavor()));
  if (folder.readOnlyMedium)
    return {failure::kPermissionDenied, "the medium is read-only"};
  if (folder.directory && !folder.owner.empty() && !folder.writable)
    return {failure::kPathFileAccessError,
            "this user may not make files in its folder"};
  return {};
}

std::string counted(std::size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

int runCheck(Host& host, std::FILE* out, const RunOptions& options,
             VerboseSettings settings) {
  settings.checking = true;
  QuietHost quiet(host);
  const std::string_view configName = brinmoss::configName(options);
  VerboseHost verbose(quiet, out, std::move(settings), configName);
  Run run(verbose, {.mayPause = false});
  run.channel.watchResolved(
      [&](const ResolvedName& name) { verbose.resolved(name); });
  FileNames names(verbose);
  FailureCode first = 0;
  const auto problem = [&](FailureCode code) {
    if (first == 0) first = code;
  };
  // One file's step: every failure of it told, the channel left closed.
  const auto step = [&](std::string_view name, std::size_t configLine,
                        const std::function<void()>& body) {
    verbose.beginStep(name, configLine);
    std::optional<Failure> failed;
    try {
      body();
    } catch (const Failure& failure) {
      failed = failure;
    } catch (const std::bad_alloc&) {
      failed = Failure{failure::kOutOfMemory, {}};
    }
    if (failed) {
      problem(failed->code);
      verbose.reportFailure(*failed);
    }
    try {
      run.channel.closeAll();
    } catch (const Failure& failure) {
      problem(failure.code);
      verbose.reportFailure(failure);
    }
    verbose.beginStep({});
  };

  BoardConfig config;
  bool configured = false;
  step(configName, 0, [&] {
    // The host path of --config, made from the argument as it was typed.
    config = readConfig(run, options.configFile.empty()
                                 ? std::string()
                                 : verbose.argumentPath(options.configFile));
    configured = true;
  });
  // Where a file of the run's output would go: a name the run would
  // refuse, with the words the channel's open gives, or what would stop
  // the run from writing the disk file it names.
  const auto output = [&](const ResolvedName& resolved) {
    verbose.resolved(resolved);
    if (resolved.refusal != 0) {
      fail(resolved.refusal, CallSite::here(),
           resolved.reason.empty()
               ? HostStatus()
               : HostStatus(HostError::Refused, HostAction::Open, "",
                            resolved.reason));
    }
    if (resolved.error != HostError::None) {
      fail(failureFor(HostStep::OpenOutput, resolved.error), CallSite::here(),
           HostStatus(resolved.error, HostAction::Open, resolved.path,
                      resolved.reason));
    }
    if (resolved.device != Device::DiskFile) return;
    const Found found = boardProblem(verbose, resolved.path);
    if (found.code != 0) {
      problem(found.code);
      verbose.reportFound(found.code, found.reason);
    }
  };
  if (configured) {
    step(config.rosterPath.bytes(), 1, [&] {
      Roster roster;
      Number counter = 0;
      readRoster(run, config.rosterPath, roster, counter);
    });
    std::size_t line = 2;
    for (const Text* board : {&config.ansiBoardPath, &config.plainBoardPath}) {
      step(board->bytes(), line++, [&] {
        const ResolvedName resolved = names.resolve(board->bytes(), true);
        if (resolved.refusal == 0) {
          // A named device the run would refuse before its open.
          const DeviceInfo& info = deviceInfo(resolved.device);
          if (info.kind == DeviceKind::Named && info.transfer == Transfer::None)
            fail(failure::kDeviceUnavailable, CallSite::here());
          if (info.kind == DeviceKind::Named && !opensFor(info.access, true))
            fail(failure::kBadFileMode, CallSite::here());
        }
        output(resolved);
      });
    }
    // The page and the data: host paths, as the run opens them.
    for (const std::string_view file :
         {options.webPagePath, options.rankingDataPath}) {
      if (file.empty()) continue;
      step(file, 0, [&] {
        output(hostFile(verbose, verbose.argumentPath(file), true));
      });
    }
  }

  std::string summary = "check: ";
  if (verbose.failures() != 0)
    summary += counted(verbose.failures(), "problem");
  if (verbose.warnings() != 0) {
    summary += (verbose.failures() != 0 ? ", " : "") +
               counted(verbose.warnings(), "warning");
  }
  if (first == 0) {
    summary += (verbose.warnings() == 0 ? "no problem; " : "; ") +
               std::string("a run would complete");
  } else {
    summary += "; a run would fail with " + std::string(failureText(first)) +
               " (status " + std::to_string(exitStatusFor(first)) + ")";
  }
  verbose.tell(first != 0, summary);
  return exitStatusFor(first);
}

}  // namespace brinmoss
