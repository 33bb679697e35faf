// The numbered failures of a run, their messages, and how an operation
// reports one: it throws a Failure, which the run frame turns into the
// failure report (run.h). No operation returns an error.
#ifndef BRINMOSS_TEXTIO_FAILURE_H_
#define BRINMOSS_TEXTIO_FAILURE_H_

#include <cstdint>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "textio/call_site.h"

namespace brinmoss {

using FailureCode = std::uint16_t;

namespace failure {
inline constexpr FailureCode kIllegalFunctionCall = 5;
inline constexpr FailureCode kOverflow = 6;
inline constexpr FailureCode kOutOfMemory = 7;
inline constexpr FailureCode kOutOfStringSpace = 14;
inline constexpr FailureCode kDeviceTimeout = 24;
inline constexpr FailureCode kDeviceFault = 25;
inline constexpr FailureCode kOutOfPaper = 27;
inline constexpr FailureCode kBadFileNameOrNumber = 52;
inline constexpr FailureCode kFileNotFound = 53;
inline constexpr FailureCode kBadFileMode = 54;
inline constexpr FailureCode kFileAlreadyOpen = 55;
inline constexpr FailureCode kDeviceIoError = 57;
inline constexpr FailureCode kDiskFull = 61;
inline constexpr FailureCode kInputPastEnd = 62;
inline constexpr FailureCode kBadFileName = 64;
inline constexpr FailureCode kTooManyFiles = 67;
inline constexpr FailureCode kDeviceUnavailable = 68;
inline constexpr FailureCode kPermissionDenied = 70;
inline constexpr FailureCode kDiskNotReady = 71;
inline constexpr FailureCode kDiskMediaError = 72;
inline constexpr FailureCode kPathFileAccessError = 75;
inline constexpr FailureCode kPathNotFound = 76;
inline constexpr FailureCode kUnprintable = 255;
// Codes from here up are start-up failures: no location, no pause.
inline constexpr FailureCode kFirstStartupFailure = 0x9800;
inline constexpr FailureCode kRequiresNewerHost = 0x9800;
}  // namespace failure

// A failure on its way to the run frame: the code, the program's call that
// met it (unknown for the end-of-run actions, which the frame calls), and
// the host's failure that caused it, with its words (none when no host
// call failed).
struct Failure {
  FailureCode code;
  CallSite site;
  HostStatus cause = {};
};

[[noreturn]] inline void fail(FailureCode code, CallSite site,
                              HostStatus cause = {}) {
  throw Failure{code, site, std::move(cause)};
}

// The message of a code; "Unprintable error" for a code without an entry.
std::string_view failureText(FailureCode code);

// The exit status of a run that ended with `code` (0 for a completed run).
int exitStatusFor(FailureCode code);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_FAILURE_H_
