#include "app/verbose_host.h"

#include <cstring>
#include <utility>

#include "app/run_sequence.h"
#include "board/config.h"

namespace brinmoss {

VerboseHost::VerboseHost(Host& base, std::FILE* out, VerboseSettings settings)
    : ForwardingHost(base), out_(out), settings_(std::move(settings)) {}

void VerboseHost::say(bool failure, const std::string& line) {
  const char* priority = !settings_.journal ? "" : failure ? "<3>" : "<6>";
  std::fputs((priority + ("brinmoss: " + line) + "\n").c_str(), out_);
  std::fflush(out_);
}

void VerboseHost::beginStep(std::string_view name) {
  step_ = name;
  announced_ = false;
  reading_ = false;
  path_.clear();
  readCr_ = false;
  readLf_ = false;
}

std::string VerboseHost::shown(const std::string& path) {
  if (path.empty() || path.front() == '/' ||
      base().nameFlavor() != NameFlavor::Posix)
    return path;
  const std::optional<std::string> cwd = workingDirectory();
  if (!cwd) return path;
  if (path == ".") return *cwd;
  return *cwd + (cwd->back() == '/' ? "" : "/") + path;
}

void VerboseHost::resolved(const ResolvedName& name) {
  if (name.refusal != 0) return;
  const Device device = name.device;
  path_ = device == Device::Screen || device == Device::Console
              ? "standard output"
              : shown(name.path);
  if (!announced_ && !step_.empty()) {
    announced_ = true;
    reading_ = !name.deviceOpen.forOutput;
    say(false, std::string(reading_ ? "reading '" : "writing '") +
                   shownText(step_) + "' as " + shownText(path_));
  }
}

std::optional<std::string> VerboseHost::workingDirectory() {
  if (!cwdRead_) {
    cwd_ = base().workingDirectory();
    cwdRead_ = true;
  }
  return cwd_;
}

HostStatus VerboseHost::read(Handle handle, std::uint8_t* buffer,
                             std::size_t count, std::size_t* got) {
  HostStatus status = base().read(handle, buffer, count, got);
  if (status.ok() && !(readCr_ && readLf_)) {
    readCr_ = readCr_ || std::memchr(buffer, '\r', *got) != nullptr;
    readLf_ = readLf_ || std::memchr(buffer, '\n', *got) != nullptr;
  }
  return status;
}

void VerboseHost::reportFailure(const Failure& failure) {
  const FailureCode code = failure.code;
  std::string line(failureText(code));
  if (step_.empty()) {
    say(true, line);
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
  say(true, line);
  if (tried.empty() && announced_) tried = path_;
  for (const std::string& note :
       failureNotes(base(),
                    {.code = code,
                    .name = step_,
                    .hostPath = tried,
                    .reading = reading_,
                    .roster = step_ != kConfigFileName,
                    .sawCr = readCr_,
                    .sawLf = readLf_},
                    settings_.machine))
    say(true, note);
}

int runVerbose(Host& host, std::FILE* out, bool noWait,
               VerboseSettings settings) {
  VerboseHost verbose(host, out, std::move(settings));
  return runBrinmoss(
      verbose,
      {.noWait = noWait,
       .reported =
           [&](const Failure& failure) { verbose.reportFailure(failure); },
       .fileStep = [&](std::string_view name) { verbose.beginStep(name); },
       .resolved = [&](const ResolvedName& name) { verbose.resolved(name); }});
}

}  // namespace brinmoss
