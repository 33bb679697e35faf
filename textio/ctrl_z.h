// Ctrl-Z, the one byte of a text file with a meaning of its own beyond
// the line ends: the channel and the byte scans both decide by it.
#ifndef BRINMOSS_TEXTIO_CTRL_Z_H_
#define BRINMOSS_TEXTIO_CTRL_Z_H_

#include <cstdint>

namespace brinmoss {

// The end of a disk file's data on input; a host device drops it on
// output, and it ends an ordinary run of a line.
inline constexpr std::uint8_t kCtrlZ = 26;

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CTRL_Z_H_
