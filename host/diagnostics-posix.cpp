#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/diagnostics.h"

namespace brinmoss {

bool streamIsJournal(std::FILE* stream) {
  const char* journal = std::getenv("JOURNAL_STREAM");
  struct stat info;
  if (journal == nullptr || fstat(fileno(stream), &info) != 0) return false;
  // "device:inode", read without asking for memory before the run.
  char* end = nullptr;
  const unsigned long long device = std::strtoull(journal, &end, 10);
  if (end == journal || *end != ':') return false;
  const char* inode = end + 1;
  const unsigned long long node = std::strtoull(inode, &end, 10);
  return end != inode && *end == '\0' && device == info.st_dev &&
         node == info.st_ino;
}

std::string fileOwner(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  // The local accounts file, read directly: a statically linked program
  // must not load the name-service modules of another C library.
  std::string name;
  if (std::FILE* accounts = std::fopen("/etc/passwd", "re")) {
    while (const passwd* entry = fgetpwent(accounts)) {
      if (entry->pw_uid == info.st_uid) {
        name = entry->pw_name;
        break;
      }
    }
    std::fclose(accounts);
  }
  return name.empty() ? "user " + std::to_string(info.st_uid) : name;
}

}  // namespace brinmoss
