/*
 * Sits between a run and its host, passing calls through while it writes a running account to a
 * stream. The run's callbacks drive it: a step begins and clears what the last one left, its
 * resolved name gives the path and the step's line, and the reads that follow note which line ends
 * went by. A failure report then draws on that gathered state, so its hints are right only if the
 * callbacks come in this order.
 */
#include "app/verbose_host.h"

#include <cstring>
#include <utility>

#include "app/run_sequence.h"
#include "board/config.h"

namespace brinmoss {

VerboseHost::VerboseHost(Host& base, std::FILE* out, VerboseSettings settings,
                         std::string_view configName)
    : ForwardingHost(base),
      out_(out),
      settings_(std::move(settings)),
      configName_(configName) {
  // A wait for another run's lock is told as it begins, not after it.
  base.setLockWaitNotice([this] {
    // The text is built when the wait begins, so it names the step and path current then, not
    // those at construction.
    say(Priority::Info, "waiting for '" + shownText(step_) + "' as " +
                            shownText(path_) +
                            ": another run holds it locked; the wait lasts up "
                            "to " +
                            std::to_string(kLockWaitSeconds) + " seconds");
  });
}

// The notice holds a pointer to this object, and the base host lives on after it.
VerboseHost::~VerboseHost() { base().setLockWaitNotice({}); }

void VerboseHost::say(Priority priority, const std::string& line) {
  if (priority == Priority::Warning) ++warnings_;
  // Indexed by the value of Priority, so both must keep the order Info, Warning, Failure.
  static constexpr const char* kPrefixes[] = {"<6>", "<4>", "<3>"};
  const char* prefix =
      settings_.journal ? kPrefixes[static_cast<int>(priority)] : "";
  std::fputs((prefix + ("brinmoss: " + line) + "\n").c_str(), out_);
  // Flushed line by line, so that the notice of a lock wait is seen while the run still waits.
  std::fflush(out_);
}

void VerboseHost::beginStep(std::string_view name, std::size_t configLine) {
  step_ = name;
  announced_ = false;
  reading_ = false;
  path_.clear();
  nameReason_.clear();
  readCr_ = false;
  readLf_ = false;
  startRead_ = false;
  // Set before the return for an empty name, so that ending a step clears the line number too.
  configLine_ = configLine;
  if (name.empty()) return;
  // Told once for each line of the configuration, though a run by root
  // looks at a board before it writes it.
  if (configLine != 0 && configLine < 8) {
    const unsigned bit = 1U << configLine;
    if ((warned_ & bit) != 0) return;
    warned_ |= bit;
  }
  for (const std::string& warning :
       nameWarnings(base(), name, configLine_, configName_))
    say(Priority::Warning, warning);
}

std::string VerboseHost::shown(const std::string& path) {
  if (path.empty() || path.front() == '/' ||
      base().nameFlavor() != NameFlavor::Posix)
    return path;
  const std::optional<std::string> cwd = workingDirectory();
  if (!cwd) return path;
  if (path == ".") return *cwd;
  // Under "/work", r.txt becomes /work/r.txt; under "/" it becomes /r.txt, without a doubled
  // slash.
  return *cwd + (cwd->back() == '/' ? "" : "/") + path;
}

void VerboseHost::resolved(const ResolvedName& name) {
  if (name.refusal != 0) {
    // Why the name rules could give no path ("BRINMOSS_DRIVE_C is not
    // set"), for the hints.
    nameReason_ = name.reason;
    return;
  }
  const Device device = name.device;
  path_ = device == Device::Screen || device == Device::Console
              ? "standard output"
              : shown(name.path);
  if (!announced_ && !step_.empty()) {
    announced_ = true;
    // Taken from the step's first resolved name only; later ones update the path but neither this
    // nor the line already written.
    reading_ = !name.deviceOpen.forOutput;
    say(Priority::Info, std::string(reading_             ? "reading '"
                                    : settings_.checking ? "would write '"
                                                         : "writing '") +
                            shownText(step_) + "' as " + shownText(path_));
  }
}

std::optional<std::string> VerboseHost::workingDirectory() {
  if (!cwdRead_) {
    cwd_ = base().workingDirectory();
    // A separate flag, because an empty result is an answer too and must not be asked for again.
    cwdRead_ = true;
  }
  return cwd_;
}

HostStatus VerboseHost::read(Handle handle, std::uint8_t* buffer,
                             std::size_t count, std::size_t* got) {
  HostStatus status = base().read(handle, buffer, count, got);
  if (status.ok() && !startRead_ && *got != 0 && reading_ && configLine_ == 1) {
    startRead_ = true;
    const std::string warning = startWarning(
        base(), step_, path_,
        std::string_view(reinterpret_cast<const char*>(buffer), *got));
    if (!warning.empty()) say(Priority::Warning, warning);
  }
  if (status.ok() && !(readCr_ && readLf_)) {
    // The flags add up over the reads of a step: "1\nA\n" leaves CR unseen and LF seen, which
    // brings the hint about LF-only files.
    readCr_ = readCr_ || std::memchr(buffer, '\r', *got) != nullptr;
    readLf_ = readLf_ || std::memchr(buffer, '\n', *got) != nullptr;
  }
  return status;
}

void VerboseHost::reportFound(FailureCode code, const std::string& reason) {
  reportFailure(
      {code,
       {},
       HostStatus(HostError::Refused, HostAction::Open, path_, reason)});
}

void VerboseHost::reportFailure(const Failure& failure) {
  // Counted once per failure; its hints go out at the same priority but add nothing.
  ++failures_;
  const FailureCode code = failure.code;
  std::string line(failureText(code));
  if (step_.empty()) {
    say(Priority::Failure, line);
    return;
  }
  line += ": '" + shownText(step_) + "'";
  const HostStatus& cause = failure.cause;
  std::string tried;
  if (!cause.path().empty()) {
    tried = shown(std::string(cause.path()));
    line += " as " + shownText(tried);
  }
  if (const std::string words = cause.words(); !words.empty())
    line += ": " + words;
  say(Priority::Failure, line);
  // The hints speak of the step's own file (a board, not its new file).
  if (announced_) tried = path_;
  // The configuration is told from the other files by its name alone, so the constructor must be
  // given the same text as the step.
  for (const std::string& note : failureNotes(base(),
                                              {.code = code,
                                              .name = step_,
                                              .hostPath = tried,
                                              .reading = reading_,
                                              .roster = step_ != configName_,
                                              .sawCr = readCr_,
                                              .sawLf = readLf_,
                                              .configLine = configLine_,
                                              .reason = nameReason_,
                                              .configName = configName_},
                                              settings_.options))
    say(Priority::Failure, note);
}

int runVerbose(Host& host, std::FILE* out, const RunOptions& options,
               VerboseSettings settings) {
  VerboseHost verbose(host, out, std::move(settings), configName(options));
  // Works on a copy, whose three callbacks replace any the caller had set; they refer to the local
  // host and so must not outlive this call.
  RunOptions watched = options;
  watched.reported = [&](const Failure& failure) {
    verbose.reportFailure(failure);
  };
  watched.fileStep = [&](std::string_view name, std::size_t configLine) {
    verbose.beginStep(name, configLine);
  };
  watched.resolved = [&](const ResolvedName& name) { verbose.resolved(name); };
  return runBrinmoss(verbose, watched);
}

}  // namespace brinmoss
