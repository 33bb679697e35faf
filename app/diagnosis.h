// What --verbose says after a failure's line about the file of the failed
// step: for a file that was being read, where its lines went wrong (the
// line and record, counted as the run reads them), and for each usual
// mistake a hint that says what mends it. Nothing here runs without
// --verbose, so a plain run's host calls are its own.
#ifndef BRINMOSS_APP_DIAGNOSIS_H_
#define BRINMOSS_APP_DIAGNOSIS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostics.h"
#include "host/host.h"
#include "textio/failure.h"

namespace brinmoss {

// What the machine says of a host path, and who the run is.
struct MachineFacts {
  std::function<PathFacts(const std::string&)> path = {};
  std::function<std::string()> user = {};
  std::function<TreeFacts(const std::string&)> rootTree = {};
  // The options of the run, as the hints repeat them ("" for none).
  std::array<std::string_view, 2> options = {};
};

// The step that failed, as the verbose host saw it.
struct FailedStep {
  FailureCode code = 0;
  std::string_view name;  // as configured
  std::string hostPath;   // "" when no host path was tried
  bool reading = false;   // the step opened the file for reading
  bool roster = false;    // the file holds two-line records
  bool sawCr = false;     // the bytes read in the step held a CR
  bool sawLf = false;     // and an LF
};

// `text` fit for a line of standard error: control bytes and a UTF-8
// byte-order mark are shown as \xNN, every other byte as it is.
std::string shownText(std::string_view text);

// The lines of a file as the run's line reader cuts them: a CR ends a
// line (an LF right after it is part of that end), an LF is a byte of the
// line (and so is a CR right after LFs), 0 bytes are dropped and a byte 26
// ends the data.
struct LineFacts {
  std::size_t lines = 0;
  std::size_t lastLength = 0;
  bool lastEndedByCr = false;
  std::size_t longLine = 0;  // the first line above the limit; 0: none
  std::size_t longLength = 0;
  std::size_t firstLf = 0;     // the first line that holds an LF; 0: none
  bool crLfBeforeLf = false;   // the line before firstLf ends in CR LF
  bool bytesAfterEnd = false;  // bytes follow the byte 26 that ends it
};

class LineScanner {
 public:
  void feed(const std::uint8_t* bytes, std::size_t count);
  LineFacts finish();

 private:
  void endLine(bool byCr);
  LineFacts facts_;
  bool ended_ = false;    // a byte 26 has ended the data
  bool inLine_ = false;   // bytes of a line not yet ended
  bool afterCr_ = false;  // the byte after a CR is still to come
  bool lfRun_ = false;    // the last byte stored was an LF
  bool lineHasLf_ = false;
  bool previousCrLf_ = false;
  bool startCrLf_ = false;  // previousCrLf_ when the line began
  std::size_t length_ = 0;
};

// The lines written after the failure line of `step`, each without the
// program's prefix. A file that was read is read once more through `host`
// to find its line, for a read that ended the run, when the machine says
// it is a regular file.
std::vector<std::string> failureNotes(Host& host, const FailedStep& step,
                                      const MachineFacts& machine);

}  // namespace brinmoss

#endif  // BRINMOSS_APP_DIAGNOSIS_H_
