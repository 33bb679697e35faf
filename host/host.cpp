#include "host/host.h"

namespace brinmoss {

bool isDeviceFailure(HostError error) {
  return error >= HostError::DeviceSharingViolation;
}

}  // namespace brinmoss
