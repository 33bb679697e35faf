#include "textio/host_failure.h"

namespace brinmoss {

namespace {

bool onCharacterDevice(HostStep step) {
  switch (step) {
    case HostStep::OpenDevice:
    case HostStep::DeviceQuery:
    case HostStep::RawSwitch:
    case HostStep::DeviceTransfer:
    case HostStep::DeviceClose:
      return true;
    default:
      return false;
  }
}

// The refusals of an open for writing that have a number of their own.
FailureCode outputRefusal(HostError error) {
  switch (error) {
    case HostError::PathNotFound:
      return failure::kPathNotFound;
    case HostError::SharingViolation:
      return failure::kPermissionDenied;
    case HostError::AccessDenied:
      return failure::kPathFileAccessError;
    default:
      return failure::kTooManyFiles;  // no free handle and all others
  }
}

}  // namespace

FailureCode failureFor(HostStep step, HostError error) {
  using namespace failure;
  if (step != HostStep::NameView) {
    // A full medium is "Disk full" at whatever step it shows.
    if (error == HostError::DiskFull) return kDiskFull;
    // No drive, or a drive not ready, whatever the error: the device is
    // not available.
    if (isDeviceFailure(error))
      return deviceFailureCode(error, onCharacterDevice(step));
  }
  switch (step) {
    case HostStep::NameView:
      return kDeviceUnavailable;
    case HostStep::OpenInput:
      switch (error) {
        case HostError::PathNotFound:
          return kPathNotFound;
        case HostError::SharingViolation:
          return kPermissionDenied;
        case HostError::AccessDenied:
          return kPathFileAccessError;
        default:
          return kFileNotFound;  // missing, no free handle, all others
      }
    case HostStep::OpenOutput:
      return outputRefusal(error);
    case HostStep::Create:
      // A full directory, no free handle and the rest: too many files.
      return error == HostError::AccessDenied ? kPathFileAccessError
                                              : kTooManyFiles;
    case HostStep::Reopen:
      return error == HostError::FileNotFound ? kFileNotFound
                                              : outputRefusal(error);
    case HostStep::OpenDevice:
      return kDeviceUnavailable;
    case HostStep::DeviceQuery:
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
