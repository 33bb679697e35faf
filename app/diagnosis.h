// What --verbose says after a failure's line about the file of the failed
// step: for a file that was being read, where its lines went wrong (the
// line and record, counted as the run reads them), and for each usual
// mistake a hint that says what mends it. Nothing here runs without
// --verbose, so a plain run's host calls are its own.
#ifndef BRINMOSS_APP_DIAGNOSIS_H_
#define BRINMOSS_APP_DIAGNOSIS_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/config.h"
#include "host/diagnostics.h"
#include "host/host.h"
#include "textio/failure.h"

namespace brinmoss {

// The step that failed, as the verbose host saw it.
struct FailedStep {
  FailureCode code = 0;
  std::string_view name;  // as configured
  std::string hostPath;   // "" when no host path was tried
  bool reading = false;   // the step opened the file for reading
  bool roster = false;    // the file holds two-line records
  bool sawCr = false;     // the bytes read in the step held a CR
  bool sawLf = false;     // and an LF
  // The line of the configuration that named the file; 0: none (the
  // configuration itself).
  std::size_t configLine = 0;
  std::string reason;  // why the name rules found no path; "" for none
  // The configuration's name: Brinmoss.CFG, or the host path of --config.
  std::string_view configName = kConfigFileName;
};

// What is told of a file's name as the step on it begins, whether the run
// then completes or fails: a configuration that begins with a UTF-8
// byte-order mark (it shows in the first name), spaces that end a name.
// `configLine` is the line of the configuration that holds it (0: none).
// `configName` is the configuration's name (Brinmoss.CFG, or --config's).
std::vector<std::string> nameWarnings(Host& host, std::string_view name,
                                      std::size_t configLine,
                                      std::string_view configName);
// What is told of a roster whose first bytes read are `start`: "" when
// nothing is wrong with them.
std::string startWarning(Host& host, std::string_view name,
                         const std::string& hostPath, std::string_view start);

// `text` fit for a line of standard error: control bytes and a UTF-8
// byte-order mark are shown as \xNN, every other byte as it is.
std::string shownText(std::string_view text);

// The lines written after the failure line of `step`, each without the
// program's prefix. A file that was read is read once more through `host`
// through the run's own channel, by its name as configured, to find its
// line, for a read that ended the run, when the machine says it is a
// regular file. What the machine says comes from host.diagnostics(); the
// hints repeat the run's arguments `options` (main's own: no memory is
// asked for before the run).
std::vector<std::string> failureNotes(Host& host, const FailedStep& step,
                                      std::span<char* const> options = {});

}  // namespace brinmoss

#endif  // BRINMOSS_APP_DIAGNOSIS_H_
