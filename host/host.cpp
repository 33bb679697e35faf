/*
 * Sorts a HostError into device failures and the rest, or gives its enumerator's spelling; both
 * functions work on the value alone and keep no state.
 */
#include "host/host.h"

namespace brinmoss {

// Depends on the declaration order of HostError: DiskFull, just before the boundary, gives false,
// and TimedOut, the last, gives true.
bool isDeviceFailure(HostError error) {
  return error >= HostError::DeviceSharingViolation;
}

// The switch has no default, so a compiler can warn about an enumerator left out; a value outside
// the enumeration gives "?".
const char* hostErrorName(HostError error) {
  switch (error) {
    case HostError::None:
      return "None";
    case HostError::PathNotFound:
      return "PathNotFound";
    case HostError::FileNotFound:
      return "FileNotFound";
    case HostError::AccessDenied:
      return "AccessDenied";
    case HostError::SharingViolation:
      return "SharingViolation";
    case HostError::DirectoryFull:
      return "DirectoryFull";
    case HostError::NoFreeHandle:
      return "NoFreeHandle";
    case HostError::Refused:
      return "Refused";
    case HostError::IoFailed:
      return "IoFailed";
    case HostError::DiskFull:
      return "DiskFull";
    case HostError::DeviceSharingViolation:
      return "DeviceSharingViolation";
    case HostError::WriteProtected:
      return "WriteProtected";
    case HostError::UnknownUnit:
      return "UnknownUnit";
    case HostError::OutOfPaper:
      return "OutOfPaper";
    case HostError::WriteFault:
      return "WriteFault";
    case HostError::NotReady:
      return "NotReady";
    case HostError::UnknownMedia:
      return "UnknownMedia";
    case HostError::DeviceFailed:
      return "DeviceFailed";
    case HostError::TimedOut:
      return "TimedOut";
  }
  return "?";
}

}  // namespace brinmoss
