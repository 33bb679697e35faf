/*
 * Compares failureFor with a written-out table of expected codes, one row for each step and one
 * column for each error in kErrors. Position alone ties a code to its error, so a change to the
 * order of kErrors has to be made in the column comment and in each row too. The codes are plain
 * numbers rather than the named failure constants, so a constant that changes its value shows up
 * here as well.
 */
#include "textio/host_failure.h"

#include <gtest/gtest.h>

#include "tests/hosts/recording_host.h"

namespace brinmoss {
namespace {

// Every host error, in the order of the columns below.
constexpr HostError kErrors[] = {
    HostError::PathNotFound,   HostError::FileNotFound,
    HostError::AccessDenied,   HostError::SharingViolation,
    HostError::DirectoryFull,  HostError::NoFreeHandle,
    HostError::Refused,        HostError::IoFailed,
    HostError::DiskFull,       HostError::OutOfMemory,
    HostError::NotReplaceable, HostError::DeviceSharingViolation,
    HostError::WriteProtected, HostError::UnknownUnit,
    HostError::OutOfPaper,     HostError::WriteFault,
    HostError::NotReady,       HostError::UnknownMedia,
    HostError::DeviceFailed,
};

// Serves only the message of a failed comparison. With no default label, a compiler that warns
// about unhandled enumerators can point out a step added later.
const char* stepName(HostStep step) {
  switch (step) {
    case HostStep::OpenInput:
      return "OpenInput";
    case HostStep::OpenOutput:
      return "OpenOutput";
    case HostStep::Create:
      return "Create";
    case HostStep::CreateNew:
      return "CreateNew";
    case HostStep::Facts:
      return "Facts";
    case HostStep::Reopen:
      return "Reopen";
    case HostStep::OpenDevice:
      return "OpenDevice";
    case HostStep::RawSwitch:
      return "RawSwitch";
    case HostStep::DiskTransfer:
      return "DiskTransfer";
    case HostStep::DiskClose:
      return "DiskClose";
    case HostStep::DeviceTransfer:
      return "DeviceTransfer";
    case HostStep::DeviceClose:
      return "DeviceClose";
  }
  // Reached only by a value that matches no case; the return keeps control from running off the
  // end.
  return "?";
}

// Among the device failures, only NotReady and UnknownMedia depend on the step: NotReady gives 71
// in a disk row but 24 in a character device row.
TEST(FailureFor, EveryStepEveryError) {
  using S = HostStep;
  // Columns: PathNotFound FileNotFound AccessDenied SharingViolation
  // DirectoryFull NoFreeHandle Refused IoFailed DiskFull OutOfMemory
  // NotReplaceable | DeviceSharingViolation WriteProtected UnknownUnit
  // OutOfPaper WriteFault NotReady UnknownMedia DeviceFailed.
  const struct {
    HostStep step;
    // Must be as long as kErrors, whose size bounds the inner loop. A row written too short is
    // filled up with zeros, which then fail the comparison.
    int codes[19];
  } rows[] = {
      {S::OpenInput,
       {76, 53, 75, 70, 53, 53, 53, 53, 61, 7, 53, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::OpenOutput,
       {76, 67, 75, 70, 67, 67, 67, 67, 61, 7, 67, 70, 70, 68, 27, 25, 71, 72,
        57}},
      // A file that cannot be created is "Too many files", a full medium
      // too, as the table has it.
      {S::Create,
       {67, 67, 75, 67, 67, 67, 67, 67, 67, 7, 67, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::CreateNew,
       {67, 67, 67, 67, 61, 67, 67, 67, 61, 7, 67, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::Facts,
       {75, 75, 75, 75, 61, 67, 75, 75, 61, 7, 75, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::Reopen,
       {76, 53, 75, 70, 67, 67, 67, 67, 61, 7, 67, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::OpenDevice,
       {68, 68, 68, 68, 68, 68, 68, 68, 61, 7, 68, 70, 70, 68, 27, 25, 24, 57,
        57}},
      {S::RawSwitch,
       {57, 57, 57, 57, 57, 57, 57, 57, 61, 7, 57, 70, 70, 68, 27, 25, 24, 57,
        57}},
      {S::DiskTransfer,
       {75, 75, 75, 70, 75, 75, 75, 75, 61, 7, 75, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::DiskClose,
       {75, 75, 75, 70, 75, 75, 75, 75, 61, 7, 75, 70, 70, 68, 27, 25, 71, 72,
        57}},
      {S::DeviceTransfer,
       {57, 57, 57, 57, 57, 57, 57, 57, 61, 7, 57, 70, 70, 68, 27, 25, 24, 57,
        57}},
      {S::DeviceClose,
       {57, 57, 57, 57, 57, 57, 57, 57, 61, 7, 57, 70, 70, 68, 27, 25, 24, 57,
        57}},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < std::size(kErrors); ++i) {
      // EXPECT_EQ lets the loops go on after a mismatch, so one run reports each wrong cell, named
      // by step and error.
      EXPECT_EQ(failureFor(row.step, kErrors[i]), row.codes[i])
          << stepName(row.step) << ", " << hostErrorName(kErrors[i]);
    }
  }
}

}  // namespace
}  // namespace brinmoss
