// The rules by which a name becomes a device or a checked file name,
// before anything is opened.
#ifndef BRINMOSS_TEXTIO_FILE_NAME_H_
#define BRINMOSS_TEXTIO_FILE_NAME_H_

#include <string_view>

#include "host/dos_names.h"
#include "host/host.h"
#include "textio/failure.h"

namespace brinmoss {

// What an open of `name` designates: a named device of the device table,
// or Device::DiskFile for a file name that passed every rule (the host
// tells a disk file from a device once it is open). Fails with
// 52 "Bad file name or number" for an empty name, 64 "Bad file name" for
// a name that breaks a rule or a device's options that are not valid, and
// 68 "Device unavailable" when the host cannot give the drive or the
// current directory the name stands on.
Device resolveName(Host& host, std::string_view name, CallSite site);

inline constexpr std::size_t kMaxFullName = 129;

// 64 "Bad file name" when the name breaks a rule of its bytes or its
// components; 0 when it passes.
FailureCode checkNameBytes(std::string_view name);

// 64 "Bad file name" when the name climbs more than `dir.depth`
// components up, or grows beyond 129 bytes as DOS would count it: the
// name after its drive letter behind `dir.shown` (a backslash between
// them where neither gives one), every byte counted (".." included).
FailureCode checkFullName(std::string_view name, const DirectoryView& dir);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_FILE_NAME_H_
