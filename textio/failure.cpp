#include "textio/failure.h"

#include <utility>

namespace brinmoss {

namespace {

constexpr std::pair<FailureCode, std::string_view> kTable[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
    {0x9800, "Requires DOS 2.10 or later"},
};

}  // namespace

std::string_view failureText(FailureCode code) {
  for (const auto& [entry, text] : kTable) {
    if (entry == code) return text;
  }
  return "Unprintable error";
}

int exitStatusFor(FailureCode code) {
  // Exit statuses are 8 bits; the start-up failures cannot be told apart
  // by number, so they share the highest status.
  return code <= 255 ? code : 255;
}

}  // namespace brinmoss
