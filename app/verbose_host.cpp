#include "app/verbose_host.h"

namespace brinmoss {

namespace {

// The name as the configuration holds it: a named device with its colon.
std::string configured(const CallRecord& record) {
  return record.call == HostCall::OpenDevice ? record.file + ":" : record.file;
}

}  // namespace

void VerboseHost::say(const std::string& line) {
  std::fputs(("brinmoss: " + line + "\n").c_str(), out_);
  std::fflush(out_);
}

RecordingHost::Injection VerboseHost::inject(const CallRecord& record) {
  const bool open = record.call == HostCall::OpenRead ||
                    record.call == HostCall::OpenWrite ||
                    record.call == HostCall::OpenDevice;
  if (open && configured(record) != step_) {
    step_ = configured(record);
    const bool reading = record.call == HostCall::OpenRead;
    say(std::string(reading ? "reading '" : "writing '") + step_ + "' as " +
        base().hostPath(step_));
  } else if (record.call == HostCall::Close) {
    step_.clear();
  }
  return {};
}

void VerboseHost::reportFailure(std::string_view message) {
  // The last call before the report, but for the close that releases a
  // file whose transfer failed.
  auto last = log().rbegin();
  while (last != log().rend() && last->call == HostCall::Close &&
         last->error == HostError::None) {
    ++last;
  }
  std::string line(message);
  if (last != log().rend() &&
      (last->error != HostError::None ||
       (last->call == HostCall::Write && last->done < last->count))) {
    const std::string file = configured(*last);
    line += ": '" + file + "' as " + base().hostPath(file);
    if (const std::string reason = base().lastFailure(); !reason.empty())
      line += ": " + reason;
  }
  say(line);
}

}  // namespace brinmoss
