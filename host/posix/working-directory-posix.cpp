#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/working_directory.h"

namespace brinmoss {

const char* changeWorkingDirectory(const char* directory) {
  if (chdir(directory) == 0) return nullptr;
  return std::strerror(errno);
}

}  // namespace brinmoss
