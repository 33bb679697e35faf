// What --verbose adds, on standard error only: one line per file step (the
// name as configured and the host path it resolved to), and beside a
// failure's report the host's own reason, when a host call was what
// failed. Standard output and the boards are those of a run without it.
#ifndef BRINMOSS_APP_VERBOSE_HOST_H_
#define BRINMOSS_APP_VERBOSE_HOST_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "host/recording_host.h"

namespace brinmoss {

class VerboseHost : public RecordingHost {
 public:
  VerboseHost(Host& base, std::FILE* out) : RecordingHost(base), out_(out) {}

  // After a report with `message`: the file and the host's reason.
  void reportFailure(std::string_view message);

 private:
  Injection inject(const CallRecord& record) override;
  void say(const std::string& line);

  std::FILE* out_;
  std::string step_;  // the file of the step under way, "" between steps
};

}  // namespace brinmoss

#endif  // BRINMOSS_APP_VERBOSE_HOST_H_
