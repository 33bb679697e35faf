// What replacing a file whole asks of POSIX: a file's identity, owner and
// mode, an exclusive create, rename and unlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix/host-posix.h"
#include "host/posix/terminal-posix.h"

namespace brinmoss {

namespace {

// Whether the run's process is in the group `group`.
// The run's effective user: it does not change while the run lasts.
uid_t runUid() {
  static const uid_t uid = geteuid();
  return uid;
}

// A medium with no room left for a new entry or its bytes: writing out a
// board that exists fails with "Disk full" at every step.
bool fullMedium(int error) { return error == ENOSPC || error == EDQUOT; }

bool inGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int k = 0; k < got; ++k) {
    if (groups[static_cast<std::size_t>(k)] == group) return true;
  }
  return false;
}

FileFacts factsOf(const struct stat& info) {
  FileFacts facts;
  facts.regular = S_ISREG(info.st_mode);
  facts.links = static_cast<std::uint32_t>(info.st_nlink);
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.group = static_cast<std::uint32_t>(info.st_gid);
  facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  facts.volume = static_cast<std::uint64_t>(info.st_dev);
  facts.index = static_cast<std::uint64_t>(info.st_ino);
  // Only the administrator gives a file away; a group is the run's to give
  // when the run is in it.
  facts.ownerKept =
      runUid() == 0 || (info.st_uid == runUid() && inGroup(info.st_gid));
  return facts;
}

}  // namespace

HostStatus PosixHost::fileFacts(Handle handle, FileFacts* facts) {
  struct stat info;
  if (fstat(handle, &info) != 0)
    return failedTransfer(HostAction::Facts, handle, errno);
  *facts = factsOf(info);
  return {};
}

HostStatus PosixHost::pathFacts(const std::string& path, FileFacts* facts) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return posixFailure(openRefusal(error), HostAction::Facts, path, error);
  }
  *facts = factsOf(info);
  return {};
}

std::string PosixHost::linkTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    std::string target(resolved);
    std::free(resolved);
    return target;
  }
  // A link to nothing yet: the open would create the file it names.
  std::string target = path;
  for (int depth = 0; depth < 40; ++depth) {
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char named[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), named, sizeof named - 1);
    if (n < 0) break;
    const std::string next(named, static_cast<std::size_t>(n));
    const std::size_t cut = target.rfind('/');
    target = next.front() == '/' || cut == std::string::npos
                 ? next
                 : target.substr(0, cut + 1) + next;
  }
  return target;
}

HostStatus PosixHost::createNew(const std::string& path, const FileFacts& like,
                                Handle* handle) {
  // Removed by a signal that ends the run before it takes its place.
  Reached at;
  if (const int unreached = reach(path, false, &at)) {
    return unreached < 0 ? refused(HostAction::Create, path, at)
                         : posixFailure(openRefusal(unreached),
                                        HostAction::Create, path, unreached);
  }
  terminal::removeOnSignal(path);
  int fd;
  do {
    fd = ::openat(
        at.dir, at.name,
        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
        static_cast<mode_t>(like.mode & 0777));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    terminal::keepOnSignal();
    return posixFailure(
        fullMedium(error) ? HostError::DiskFull : openRefusal(error),
        HostAction::Create, path, error);
  }
  struct stat info;
  const bool given =
      fstat(fd, &info) == 0 &&
      ((info.st_uid == like.owner && info.st_gid == like.group) ||
       fchown(fd,
              info.st_uid == like.owner ? static_cast<uid_t>(-1) : like.owner,
              info.st_gid == like.group ? static_cast<gid_t>(-1)
                                        : like.group) == 0) &&
      // The umask may have taken bits off.
      ((info.st_mode & 07777) == like.mode ||
       fchmod(fd, static_cast<mode_t>(like.mode)) == 0);
  if (!given) {
    const int error = errno;
    ::close(fd);
    if (at.dir == AT_FDCWD) {
      ::unlink(at.name);
    } else {
      ::unlinkat(at.dir, at.name, 0);
    }
    terminal::keepOnSignal();
    return posixFailure(HostError::Refused, HostAction::Create, path, error);
  }
  keep(fd, path, true);
  *handle = fd;
  return {};
}

HostStatus PosixHost::replaceFile(const std::string& from,
                                  const std::string& to) {
  Reached old;
  Reached fresh;
  int unreached = reach(from, false, &fresh);
  if (unreached == 0) unreached = reach(to, false, &old);
  if (unreached < 0)
    return refused(HostAction::Replace, old.refusal.path.empty() ? from : to,
                   old.refusal.path.empty() ? fresh : old);
  if (unreached != 0)
    return posixFailure(openRefusal(unreached), HostAction::Replace, to,
                        unreached);
  // By the paths themselves where no walk was made.
  if ((fresh.dir == AT_FDCWD && old.dir == AT_FDCWD
           ? ::rename(fresh.name, old.name)
           : ::renameat(fresh.dir, fresh.name, old.dir, old.name)) != 0) {
    const int error = errno;
    return posixFailure(fullMedium(error) ? HostError::DiskFull
                        : error == EACCES || error == EPERM
                            ? HostError::AccessDenied
                            : openRefusal(error),
                        HostAction::Replace, to, error);
  }
  terminal::keepOnSignal();
  return {};
}

HostStatus PosixHost::removeFile(const std::string& path) {
  Reached at;
  const int unreached = reach(path, false, &at);
  if (unreached < 0) return refused(HostAction::Remove, path, at);
  const int removed = unreached != 0       ? -1
                      : at.dir == AT_FDCWD ? ::unlink(at.name)
                                           : ::unlinkat(at.dir, at.name, 0);
  const int error = unreached != 0 ? unreached : errno;
  terminal::keepOnSignal();
  if (removed != 0)
    return posixFailure(openRefusal(error), HostAction::Remove, path, error);
  return {};
}

bool PosixHost::runByAdministrator() { return runUid() == 0; }

int PosixHost::reach(const std::string& path, bool followLast, Reached* at) {
  if (runUid() != 0) {
    at->name = path.c_str();
    return 0;
  }
  const int error = walkChecked(path, followLast, &at->checked, &at->refusal);
  if (error == EPERM) return -1;
  if (error != 0) return error;
  at->dir = at->checked.folder();
  at->name = at->checked.name().c_str();
  at->noFollow = O_NOFOLLOW;
  return 0;
}

HostStatus PosixHost::refused(HostAction action, const std::string& path,
                              const Reached& at) {
  return HostStatus(
      HostError::AccessDenied, action, path,
      "a run by root opens nothing that another user can change: " +
          refusalWords(at.refusal));
}

HostStatus PosixHost::checkPath(const std::string& path) {
  Reached at;
  if (reach(path, true, &at) < 0) return refused(HostAction::Open, path, at);
  return {};
}

}  // namespace brinmoss
