// A recording host that makes one named call fail: "the first seek on the
// colour board" is {HostCall::SeekEnd, "scores.ans", 1}. The fault fires
// once (transient) or on that call and every logged call after it
// (persistent), with a chosen HostError, or as a short write that takes
// half of what it is given. Tests assert where it fired.
#ifndef BRINMOSS_HOST_FAULT_HOST_H_
#define BRINMOSS_HOST_FAULT_HOST_H_

#include <optional>
#include <string>

#include "tests/hosts/recording_host.h"

namespace brinmoss {

class FaultHost : public RecordingHost {
 public:
  struct Fault {
    HostCall call = HostCall::Read;
    std::string file;     // as the log names it; empty: any file
    std::size_t nth = 1;  // the nth such call, counted from 1
    HostError error = HostError::IoFailed;
    bool persistent = false;
    bool shortWrite = false;  // on a write: take half, report no error
  };

  explicit FaultHost(Host& base) : RecordingHost(base) {}

  void arm(Fault fault);
  // Where the fault fired first: the index of that call in log(), if it
  // fired at all.
  std::optional<std::size_t> firedAt() const { return firedAt_; }
  bool fired() const { return firedAt_.has_value(); }

 private:
  Injection inject(const CallRecord& record) override;

  std::optional<Fault> fault_;
  std::size_t matches_ = 0;
  std::size_t seen_ = 0;
  std::optional<std::size_t> firedAt_;
};

// The fault that hits the call logged at `index` of a run's log.
FaultHost::Fault faultAt(const std::vector<CallRecord>& log, std::size_t index,
                         HostError error, bool persistent = false);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_FAULT_HOST_H_
