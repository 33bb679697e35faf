/*
 * Turns a failure code into its message and into the exit status of the run. Both accept any code:
 * failureText falls back to the text of kUnprintable, and exitStatusFor caps what does not fit.
 */
#include "textio/failure.h"

#include <utility>

namespace brinmoss {

namespace {

// Lookups scan for the first match, so the order of rows is free, but a second row for a code
// would never be reached.
constexpr std::pair<FailureCode, std::string_view> kTable[] = {
    {failure::kIllegalFunctionCall, "Illegal function call"},
    {failure::kOverflow, "Overflow"},
    {failure::kOutOfMemory, "Out of memory"},
    {failure::kOutOfStringSpace, "Out of string space"},
    {failure::kDeviceTimeout, "Device timeout"},
    {failure::kDeviceFault, "Device fault"},
    {failure::kOutOfPaper, "Out of paper"},
    {failure::kBadFileNameOrNumber, "Bad file name or number"},
    {failure::kFileNotFound, "File not found"},
    {failure::kBadFileMode, "Bad file mode"},
    {failure::kFileAlreadyOpen, "File already open"},
    {failure::kDeviceIoError, "Device I/O error"},
    {failure::kDiskFull, "Disk full"},
    {failure::kInputPastEnd, "Input past end of file"},
    {failure::kBadFileName, "Bad file name"},
    {failure::kTooManyFiles, "Too many files"},
    {failure::kDeviceUnavailable, "Device unavailable"},
    {failure::kPermissionDenied, "Permission denied"},
    {failure::kDiskNotReady, "Disk not ready"},
    {failure::kDiskMediaError, "Disk-media error"},
    {failure::kPathFileAccessError, "Path/File access error"},
    {failure::kPathNotFound, "Path not found"},
    {failure::kUnprintable, "Unprintable error"},
    {failure::kRequiresNewerHost, "Requires DOS 2.10 or later"},
};

constexpr bool hasText(FailureCode code) {
  for (const auto& entry : kTable) {
    if (entry.first == code) return true;
  }
  return false;
}
// failureText calls itself with this code when a lookup finds nothing, so without this row it
// would recurse without end.
static_assert(hasText(failure::kUnprintable),
              "the fallback for a number without a text has a text");

}  // namespace

// Code 9 has no row, for example, and gives "Unprintable error".
std::string_view failureText(FailureCode code) {
  for (const auto& [entry, text] : kTable) {
    if (entry == code) return text;
  }
  // A number without a message of its own is reported as unprintable.
  return failureText(failure::kUnprintable);
}

// File not found exits with 53, while kRequiresNewerHost, 0x9800 or 38912, exits with 255, the
// same status as kUnprintable.
int exitStatusFor(FailureCode code) {
  // Exit statuses are 8 bits; the start-up failures cannot be told apart
  // by number, so they share the highest status.
  return code <= 255 ? code : 255;
}

}  // namespace brinmoss
