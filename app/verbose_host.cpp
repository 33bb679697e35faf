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
  readCr_ = false;
  readLf_ = false;
}

void VerboseHost::opening(std::string_view name, bool reading) {
  // A host call outside the run's steps names the file it was given.
  if (step_.empty()) beginStep(name);
  if (announced_) return;
  announced_ = true;
  reading_ = reading;
  say(false, std::string(reading ? "reading '" : "writing '") +
                 shownText(step_) + "' as " +
                 shownText(base().hostPath(step_)));
}

HostError VerboseHost::outcome(HostError error) {
  last_ = error == HostError::None ? LastCall::Succeeded : LastCall::FileFailed;
  return error;
}

HostError VerboseHost::nameView(std::string_view name, DirectoryView* dir) {
  const HostError error = base().nameView(name, dir);
  last_ = error == HostError::None ? LastCall::Succeeded : LastCall::NameFailed;
  return error;
}

HostError VerboseHost::openRead(std::string_view name, Handle* handle) {
  opening(name, true);
  return outcome(base().openRead(name, handle));
}

HostError VerboseHost::openWrite(std::string_view name, Handle* handle) {
  opening(name, false);
  return outcome(base().openWrite(name, handle));
}

HostError VerboseHost::createFile(std::string_view name) {
  return outcome(base().createFile(name));
}

HostError VerboseHost::openDevice(Device device, std::string_view options,
                                  bool forOutput, Handle* handle) {
  opening(std::string(deviceInfo(device).name) + ":" + std::string(options),
          !forOutput);
  return outcome(base().openDevice(device, options, forOutput, handle));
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

void VerboseHost::reportFailure(FailureCode code) {
  std::string line(failureText(code));
  if (step_.empty()) {
    say(true, line);
    return;
  }
  line += ": '" + shownText(step_) + "'";
  std::string tried;
  if (last_ != LastCall::Succeeded && last_ != LastCall::NameFailed) {
    tried = base().hostPath(step_);
    line += " as " + shownText(tried);
  }
  if (last_ != LastCall::Succeeded) {
    if (const std::string reason = base().lastFailure(); !reason.empty())
      line += ": " + reason;
  }
  say(true, line);
  if (tried.empty() && announced_) tried = base().hostPath(step_);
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
       .fileStep = [&](std::string_view name) { verbose.beginStep(name); }});
}

}  // namespace brinmoss
