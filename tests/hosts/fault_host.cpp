/*
 * Decides which logged call fails: arm() sets the fault and restarts the match count, inject()
 * judges the record it is given, and faultAt() turns a log index into a fault for a repeat run.
 */
#include "tests/hosts/fault_host.h"

namespace brinmoss {

void FaultHost::arm(Fault fault) {
  fault_ = std::move(fault);
  matches_ = 0;
  firedAt_.reset();
}

RecordingHost::Injection FaultHost::inject(const CallRecord& record) {
  // arm() leaves seen_ running, so the index keeps step with the log.
  const std::size_t index = seen_++;
  if (!fault_) return {};
  const Fault& fault = *fault_;
  const bool isWrite = record.call == HostCall::Write;
  // A short write is a fault of writes alone.
  if (fault.shortWrite && !isWrite) return {};
  if (!firedAt_) {
    // Short-circuiting lets only calls of the right kind and file raise matches_.
    if (record.call != fault.call ||
        (!fault.file.empty() && record.file != fault.file) ||
        ++matches_ != fault.nth) {
      return {};
    }
    firedAt_ = index;
  } else if (!fault.persistent) {
    return {};
  }
  return {true, fault.error, fault.shortWrite};
}

FaultHost::Fault faultAt(const std::vector<CallRecord>& log, std::size_t index,
                         HostError error, bool persistent) {
  const CallRecord& target = log.at(index);
  std::size_t nth = 0;
  for (std::size_t i = 0; i <= index; ++i) {
    if (log[i].call == target.call && log[i].file == target.file) ++nth;
  }
  return {target.call, target.file, nth, error, persistent, false};
}

}  // namespace brinmoss
