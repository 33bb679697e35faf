// What --verbose adds, on standard error only: one line per file step (the
// name as configured and the host path it resolved to), and beside a
// failure's report the file of the step under way, the host path that was
// tried and the host's own reason, with hints at the usual mistakes.
// Standard output and the boards are those of a run without it.
//
// It keeps only what its next line needs, never a log of the calls: its
// memory does not grow with the files it reads or writes.
#ifndef BRINMOSS_APP_VERBOSE_HOST_H_
#define BRINMOSS_APP_VERBOSE_HOST_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/diagnosis.h"
#include "app/run_sequence.h"
#include "board/config.h"
#include "host/forwarding_host.h"
#include "textio/failure.h"
#include "textio/file_name.h"

namespace brinmoss {

struct VerboseSettings {
  // Lines carry the journal's priority prefixes: <3> for a failure and
  // its hints, <6> for the others.
  bool journal = false;
  // The run's arguments, which the hints repeat in the command they give.
  std::span<char* const> options = {};
  // For --check: a board's step line says where it would be written.
  bool checking = false;
};

class VerboseHost : public ForwardingHost {
 public:
  // `configName`: the configuration's name, as the run's steps give it.
  VerboseHost(Host& base, std::FILE* out, VerboseSettings settings = {},
              std::string_view configName = kConfigFileName);
  ~VerboseHost() override;
  VerboseHost(const VerboseHost&) = delete;
  VerboseHost& operator=(const VerboseHost&) = delete;

  // The run's file steps: `name` as configured, from before its name is
  // checked until the run is done with it ("" ends the step).
  // `configLine`: the line of the configuration that names it (0: the
  // configuration itself, or a file named on the command line).
  void beginStep(std::string_view name, std::size_t configLine = 0);
  // What the step's name designates (TextChannel::watchResolved): the
  // step's line names the path the run opens.
  void resolved(const ResolvedName& name);
  // After the report of `failure`: the failure line, with the host path
  // and the words of the host failure it carries, and its hints.
  void reportFailure(const Failure& failure);
  // The same for a failure found without a failing host call (--check):
  // the line names the host path the step resolved to, and `reason`.
  void reportFound(FailureCode code, const std::string& reason);
  // One more line of its own, at the priority of a failure or of a step.
  void tell(bool failure, const std::string& line) {
    say(failure ? Priority::Failure : Priority::Info, line);
  }
  // The failure lines and the warnings written so far.
  std::size_t failures() const { return failures_; }
  std::size_t warnings() const { return warnings_; }

  // Watched for the line ends the step's file holds, and for what its
  // first bytes begin with.
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override;
  // Read once per run: every relative path is shown behind it.
  std::optional<std::string> workingDirectory() override;

 private:
  // `path` as a sysop finds it: a relative path behind the working
  // directory.
  std::string shown(const std::string& path);
  enum class Priority : std::uint8_t { Info, Warning, Failure };
  void say(Priority priority, const std::string& line);

  std::FILE* out_;
  VerboseSettings settings_;
  std::string_view configName_;
  std::string step_;        // the file of the step under way, "" between steps
  bool announced_ = false;  // its line has been written
  bool reading_ = false;    // it opened its file for reading
  std::string path_;        // the host path the step's name designates, shown
  // Why the name rules refused the step's name or found no path for it.
  std::string nameReason_;
  // Whether the bytes read in the step so far held a CR, an LF.
  bool readCr_ = false;
  bool readLf_ = false;
  std::size_t configLine_ = 0;  // the configuration's line of this step's file
  unsigned warned_ = 0;         // the lines whose names were warned of, as bits
  bool startRead_ = false;      // the step's first bytes have been read
  std::size_t failures_ = 0;
  std::size_t warnings_ = 0;
  // The working directory, once asked for.
  bool cwdRead_ = false;
  std::optional<std::string> cwd_;
};

// The whole run with --verbose and `options`, its lines on `out`; returns
// the exit status.
int runVerbose(Host& host, std::FILE* out, const RunOptions& options,
               VerboseSettings settings = {});

}  // namespace brinmoss

#endif  // BRINMOSS_APP_VERBOSE_HOST_H_
