// The rules by which a name becomes a device or a host path.
#ifndef BRINMOSS_TEXTIO_FILE_NAME_H_
#define BRINMOSS_TEXTIO_FILE_NAME_H_

#include <string_view>

#include "textio/failure.h"

namespace brinmoss {

enum class NamedDevice {
  None,
  Keyboard,  // KYBD:
  Screen,    // SCRN:
  Console,   // CONS:
  Com1,
  Com2,
  Lpt1,
  Lpt2,
  Lpt3,
  Pipe,
};

// A name of at least 5 bytes whose fifth byte is a colon and whose first
// four bytes, in any case, name a device.
NamedDevice namedDevice(std::string_view name);

// What follows a printer's colon: only spaces, or BIN (any case) with
// spaces around it.
bool printerOptionsValid(std::string_view options);

// The upper-case drive letter of "X:..." names, 0 for the others.
char driveOf(std::string_view name);

inline constexpr std::size_t kMaxFullName = 129;

// "Bad file name" (64) when the name breaks a rule of the name's bytes or
// components; 0 when it passes.
FailureCode checkNameBytes(std::string_view name);

// "Bad file name" (64) when the name, put behind `currentDirectory` unless
// it is absolute, climbs above the root or grows beyond 129 bytes.
FailureCode checkFullName(std::string_view name,
                          std::string_view currentDirectory);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_FILE_NAME_H_
