// The one mapping from what a host call reported to the failure of the
// run: for each step of the channel that calls the host, which HostError
// gives which FailureCode.
#ifndef BRINMOSS_TEXTIO_HOST_FAILURE_H_
#define BRINMOSS_TEXTIO_HOST_FAILURE_H_

#include "host/host.h"
#include "textio/failure.h"

namespace brinmoss {

enum class HostStep : std::uint8_t {
  OpenInput,     // a disk file opened for reading
  OpenOutput,    // the first open of a file for writing
  Create,        // creating a file that does not exist
  CreateNew,     // the new file that is to replace a file that exists
  Facts,         // finding out what a file open for output is
  Reopen,        // the open for writing right after the create
  OpenDevice,    // a named device ("COM1:")
  RawSwitch,     // switching a character device to raw transfer
  DiskTransfer,  // a read, write, cut or seek on a disk file
  DiskClose,
  DeviceTransfer,  // a read or write on a device
  DeviceClose,
};

// The failure of `step` when the host reported `error` (not None).
FailureCode failureFor(HostStep step, HostError error);

// The failure for a device failure that the host signalled during a file
// operation, on a character device (true) or a disk (false). The
// conditions are tried in order; the first that holds decides.
FailureCode deviceFailureCode(HostError condition, bool characterDevice);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_HOST_FAILURE_H_
