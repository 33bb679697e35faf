#include "textio/host_failure.h"

namespace brinmoss {

namespace {

bool onCharacterDevice(HostStep step) {
  switch (step) {
    case HostStep::OpenDevice:
    case HostStep::RawSwitch:
    case HostStep::DeviceTransfer:
    case HostStep::DeviceClose:
      return true;
    default:
      return false;
  }
}

// The refusals of an open that have a number of their own, for reading and
// for writing alike; every other refusal is `otherwise`.
FailureCode openFailure(HostError error, FailureCode otherwise) {
  switch (error) {
    case HostError::PathNotFound:
      return failure::kPathNotFound;
    case HostError::SharingViolation:
      return failure::kPermissionDenied;
    case HostError::AccessDenied:
      return failure::kPathFileAccessError;
    default:
      return otherwise;
  }
}

}  // namespace

FailureCode failureFor(HostStep step, HostError error) {
  using namespace failure;
  if (error == HostError::OutOfMemory) return kOutOfMemory;
  // A full medium is "Disk full" at whatever step it shows, but for the
  // table's "Too many files" of a file that cannot be created.
  if (error == HostError::DiskFull && step != HostStep::Create)
    return kDiskFull;
  // The eight device failures (DeviceSharingViolation to DeviceFailed)
  // take their code from deviceFailureCode at whatever step they show:
  // 70 a sharing violation or a write-protected medium, 68 an unknown
  // unit, 27 out of paper, 25 a write fault; then on a character device
  // 24 not ready and 57 the rest, on a disk 71 not ready, 72 an unknown
  // medium and 57 the rest.
  if (isDeviceFailure(error))
    return deviceFailureCode(error, onCharacterDevice(step));
  switch (step) {
    case HostStep::OpenInput:
      // A missing file, no free handle and all others: not found.
      return openFailure(error, kFileNotFound);
    case HostStep::OpenOutput:
      // No free handle and all others: too many files.
      return openFailure(error, kTooManyFiles);
    case HostStep::Create:
      // A full directory, no free handle and the rest: too many files.
      return error == HostError::AccessDenied ? kPathFileAccessError
                                              : kTooManyFiles;
    case HostStep::CreateNew:
    case HostStep::Facts:
      // A full directory is a full medium for a file that exists, no free
      // handle too many files; the rest of a new file too many files, of
      // what a file is an access error.
      if (error == HostError::DirectoryFull) return kDiskFull;
      if (error == HostError::NoFreeHandle || step == HostStep::CreateNew)
        return kTooManyFiles;
      return kPathFileAccessError;
    case HostStep::Reopen:
      return error == HostError::FileNotFound
                 ? kFileNotFound
                 : openFailure(error, kTooManyFiles);
    case HostStep::OpenDevice:
      return kDeviceUnavailable;
    case HostStep::RawSwitch:
    case HostStep::DeviceTransfer:
    case HostStep::DeviceClose:
      return kDeviceIoError;
    case HostStep::DiskTransfer:
    case HostStep::DiskClose:
      return error == HostError::SharingViolation ? kPermissionDenied
                                                  : kPathFileAccessError;
  }
  return kUnprintable;
}

FailureCode deviceFailureCode(HostError condition, bool characterDevice) {
  using namespace failure;
  switch (condition) {
    case HostError::DeviceSharingViolation:
    case HostError::WriteProtected:
      return kPermissionDenied;
    case HostError::UnknownUnit:
      return kDeviceUnavailable;
    case HostError::OutOfPaper:
      return kOutOfPaper;
    case HostError::WriteFault:
      return kDeviceFault;
    case HostError::TimedOut:
      return kDeviceTimeout;
    default:
      break;
  }
  if (characterDevice) {
    return condition == HostError::NotReady ? kDeviceTimeout : kDeviceIoError;
  }
  if (condition == HostError::NotReady) return kDiskNotReady;
  if (condition == HostError::UnknownMedia) return kDiskMediaError;
  return kDeviceIoError;
}

}  // namespace brinmoss
