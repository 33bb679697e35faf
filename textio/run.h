// The start and end of a run: the run's shared state, the failure report,
// the pause for a key, and the end-of-run actions.
//
// Every operation that fails throws a Failure; runProgram catches it and
// ends the run through failRun. A completed run ends through endRun and
// throws nothing.
#ifndef BRINMOSS_TEXTIO_RUN_H_
#define BRINMOSS_TEXTIO_RUN_H_

#include <functional>
#include <utility>
#include <vector>

#include "host/host.h"
#include "textio/call_site.h"
#include "textio/channel.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/text.h"

namespace brinmoss {

class RunFrame;

// How the end of a run may go; fixed when the run is made.
struct RunEnding {
  // False: never pause for a key after a failure (--no-wait).
  bool mayPause = true;
  // Called right after each failure report is written.
  std::function<void(const Failure&)> reported = {};
};

struct Run {
  explicit Run(Host& h, RunEnding ending = {})
      : host(h),
        console(h),
        channel(h, store, console),
        ending_(std::move(ending)) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Host& host;
  TextStore store;
  Console console;
  TextChannel channel;
  bool inputIsConsole = false;
  bool outputIsConsole = false;

  // The failure being reported; 0 from the start until failRun sets it.
  // It alone decides, at the end of the run, whether the pause can come.
  FailureCode currentFailure() const { return currentFailure_; }

 private:
  // The end of the run is run.cpp's alone: what it holds is changed only
  // by startRun, failRun, endRun and addEndAction.
  friend class RunFrame;
  FailureCode currentFailure_ = 0;
  bool breakDisabled_ = false;
  RunEnding ending_;
  std::vector<std::function<void()>> endActions_;
};

inline constexpr std::string_view kModuleName = "BRINMOSS";

// Checks the host and records how the console is connected. False when the
// host is too old to run at all: nothing is written, nothing is changed.
bool startRun(Run& run);
// Writes the report of `failure`, runs the end-of-run actions, pauses for a
// key at the console; returns the exit status.
int failRun(Run& run, const Failure& failed);
// Runs the end-of-run actions; returns the exit status, 0.
int endRun(Run& run, CallSite site = CallSite::here());
void addEndAction(Run& run, std::function<void()> action);

// Starts the run, runs `job` (which ends with endRun and returns its
// status) and ends the run through failRun when any operation fails.
int runProgram(Run& run, const std::function<int(Run&)>& job);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_RUN_H_
