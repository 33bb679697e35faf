/*
 * Gathers facts for diagnostics: whether a stream is the journal's, what a path is and allows, why
 * the checked walk to a path was refused, and who runs the program. Each query stands alone and
 * keeps nothing for the next. User ids become names through one lookup in the accounts file. A
 * failed query shows in its result, as a false or a field left at its default, not as an error.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/posix/host-posix.h"
#include "host/posix/root-tree-posix.h"

namespace brinmoss {

namespace {

// The user name of `uid` from the local accounts file, read directly: a
// statically linked program must not load the name-service modules of
// another C library.
std::string userNameOf(uid_t uid) {
  std::string name;
  if (std::FILE* accounts = std::fopen("/etc/passwd", "re")) {
    while (const passwd* entry = fgetpwent(accounts)) {
      if (entry->pw_uid == uid) {
        // Copied at once, because the entry lives in storage that the C library reuses.
        name = entry->pw_name;
        break;
      }
    }
    std::fclose(accounts);
  }
  // An id without an entry, or an accounts file that cannot be opened, gives a text such as "user
  // 1000".
  return name.empty() ? "user " + std::to_string(uid) : name;
}

}  // namespace

bool PosixDiagnostics::streamIsJournal(std::FILE* stream) {
  const char* journal = std::getenv("JOURNAL_STREAM");
  struct stat info;
  // Without the variable or the stream's own facts there is nothing to compare, so the answer is
  // no.
  if (journal == nullptr || fstat(fileno(stream), &info) != 0) return false;
  // "device:inode", read without asking for memory before the run.
  char* end = nullptr;
  const unsigned long long device = std::strtoull(journal, &end, 10);
  if (end == journal || *end != ':') return false;
  const char* inode = end + 1;
  const unsigned long long node = std::strtoull(inode, &end, 10);
  // Both numbers must match the stream, with nothing after the second: the variable can be
  // inherited by a program whose stream has since been redirected.
  return end != inode && *end == '\0' && device == info.st_dev &&
         node == info.st_ino;
}

PathReport PosixDiagnostics::describePath(const std::string& hostPath) {
  PathReport facts;
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) {
    // A path that is not there is a fact; a refused look is none.
    facts.known = errno == ENOENT || errno == ENOTDIR;
    return facts;
  }
  facts.known = true;
  facts.exists = true;
  facts.regular = S_ISREG(info.st_mode);
  facts.directory = S_ISDIR(info.st_mode);
  facts.owner = userNameOf(info.st_uid);
  facts.ownerIsUser = info.st_uid == geteuid();
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  facts.mode = static_cast<unsigned>(info.st_mode) & 07777U;
  facts.readable = access(hostPath.c_str(), R_OK) == 0;
  facts.writable =
      access(hostPath.c_str(), facts.directory ? W_OK | X_OK : W_OK) == 0;
  struct statvfs medium;
  facts.readOnlyMedium = statvfs(hostPath.c_str(), &medium) == 0 &&
                         (medium.f_flag & ST_RDONLY) != 0;
  return facts;
}

TreeFacts PosixDiagnostics::rootTreeFacts(const std::string& hostPath) {
  TreeFacts facts;
  CheckedPath checked;
  TreeRefusal refusal;
  // The facts stay at their defaults unless the run is root's and the walk ends in EPERM; other
  // errors are not reported as a refusal.
  if (geteuid() != 0 ||
      walkChecked(hostPath, true, &checked, &refusal) != EPERM)
    return facts;
  facts.refused = true;
  facts.words = refusalWords(refusal);
  // Owner 0 is root, so only another owner is named; failing that, the user an access list entry
  // names, but not a group.
  if (refusal.owner != 0) {
    facts.stepUser = userNameOf(refusal.owner);
  } else if (refusal.fault == TreeFault::Acl && !refusal.aclGroup &&
             refusal.aclId != UINT32_MAX) {
    facts.stepUser = userNameOf(refusal.aclId);
  }
  struct stat door;
  // The working directory's owner is added only when it is not root.
  if (stat(".", &door) == 0 && door.st_uid != 0)
    facts.doorOwner = userNameOf(door.st_uid);
  return facts;
}

std::string PosixDiagnostics::runUser() { return userNameOf(geteuid()); }

}  // namespace brinmoss
