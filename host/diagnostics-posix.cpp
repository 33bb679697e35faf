#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/diagnostics.h"

namespace brinmoss {

bool streamIsJournal(std::FILE* stream) {
  const char* journal = std::getenv("JOURNAL_STREAM");
  struct stat info;
  if (journal == nullptr || fstat(fileno(stream), &info) != 0) return false;
  return journal ==
         std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string fileOwner(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested)
                                         : 1024);
  passwd entry;
  passwd* found = nullptr;
  int error;
  while ((error = getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(),
                             &found)) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (error == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(info.st_uid);
}

}  // namespace brinmoss
