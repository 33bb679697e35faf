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
  last_ = LastCall::Succeeded;
  path_.clear();
  reason_.clear();
  readCr_ = false;
  readLf_ = false;
}

std::string VerboseHost::shown(const std::string& path) {
  if (path.empty() || path.front() == '/' ||
      base().nameFlavor() != NameFlavor::Posix)
    return path;
  const std::optional<std::string> cwd = base().workingDirectory();
  if (!cwd) return path;
  if (path == ".") return *cwd;
  return *cwd + (cwd->back() == '/' ? "" : "/") + path;
}

void VerboseHost::resolved(const ResolvedName& name) {
  if (name.refusal != 0) {
    if (!name.reason.empty()) {
      last_ = LastCall::NameFailed;
      reason_ = name.reason;
    }
    return;
  }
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
  if (name.error != HostError::None) {
    last_ = LastCall::FileFailed;
    reason_ = name.reason;
  }
}

void VerboseHost::opening(const std::string& path) {
  path_ = shown(path);
  reason_.clear();
}

HostError VerboseHost::outcome(HostError error) {
  last_ = error == HostError::None ? LastCall::Succeeded : LastCall::FileFailed;
  return error;
}

HostError VerboseHost::openRead(const std::string& path, Handle* handle) {
  opening(path);
  return outcome(base().openRead(path, handle));
}

HostError VerboseHost::openWrite(const std::string& path, Handle* handle) {
  opening(path);
  return outcome(base().openWrite(path, handle));
}

HostError VerboseHost::createFile(const std::string& path) {
  opening(path);
  return outcome(base().createFile(path));
}

HostError VerboseHost::openDevice(const std::string& path,
                                  const DeviceOpen& how, Handle* handle) {
  opening(path);
  return outcome(base().openDevice(path, how, handle));
}

HostError VerboseHost::isCharDevice(Handle handle, bool* isDevice) {
  return outcome(base().isCharDevice(handle, isDevice));
}

HostError VerboseHost::setRawMode(Handle handle) {
  return outcome(base().setRawMode(handle));
}

HostError VerboseHost::read(Handle handle, std::uint8_t* buffer,
                            std::size_t count, std::size_t* got) {
  const HostError error = outcome(base().read(handle, buffer, count, got));
  if (error == HostError::None && !(readCr_ && readLf_)) {
    readCr_ = readCr_ || std::memchr(buffer, '\r', *got) != nullptr;
    readLf_ = readLf_ || std::memchr(buffer, '\n', *got) != nullptr;
  }
  return error;
}

HostError VerboseHost::write(Handle handle, const std::uint8_t* bytes,
                             std::size_t count, std::size_t* taken) {
  const HostError error = outcome(base().write(handle, bytes, count, taken));
  if (error == HostError::None && *taken < count) last_ = LastCall::FileFailed;
  return error;
}

HostError VerboseHost::byteWaiting(Handle handle, bool* waiting) {
  return outcome(base().byteWaiting(handle, waiting));
}

HostError VerboseHost::truncateHere(Handle handle) {
  return outcome(base().truncateHere(handle));
}

HostError VerboseHost::seekEnd(Handle handle) {
  return outcome(base().seekEnd(handle));
}

HostError VerboseHost::lockFile(Handle handle) {
  return outcome(base().lockFile(handle));
}

HostError VerboseHost::close(Handle handle) {
  const HostError error = base().close(handle);
  if (error != HostError::None) last_ = LastCall::FileFailed;
  return error;
}

HostError VerboseHost::checkPath(const std::string& path) {
  opening(path);
  return outcome(base().checkPath(path));
}

void VerboseHost::reportFailure(FailureCode code) {
  std::string line(failureText(code));
  if (step_.empty()) {
    say(true, line);
    return;
  }
  line += ": '" + shownText(step_) + "'";
  std::string tried;
  if (last_ != LastCall::Succeeded && last_ != LastCall::NameFailed &&
      !path_.empty()) {
    tried = path_;
    line += " as " + shownText(tried);
  }
  if (last_ != LastCall::Succeeded) {
    if (const std::string reason =
            reason_.empty() ? base().lastFailure() : reason_;
        !reason.empty())
      line += ": " + reason;
  }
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
       .reported = [&](FailureCode code) { verbose.reportFailure(code); },
       .fileStep = [&](std::string_view name) { verbose.beginStep(name); },
       .resolved = [&](const ResolvedName& name) { verbose.resolved(name); }});
}

}  // namespace brinmoss
