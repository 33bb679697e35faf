// What replacing a file whole asks of POSIX: a file's identity, owner and
// mode, an exclusive create, rename and unlink.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/host_path.h"
#include "host/posix/host-posix.h"
#include "host/posix/terminal-posix.h"

namespace brinmoss {

namespace {

// The run's effective user: it does not change while the run lasts.
uid_t runUid() {
  static const uid_t uid = geteuid();
  return uid;
}

// A medium with no room left for a new entry or its bytes: writing out a
// board that exists fails with "Disk full" at every step.
bool fullMedium(int error) { return error == ENOSPC || error == EDQUOT; }

// Where the kernel keeps a file's POSIX ACL.
constexpr const char* kAclAttribute = "system.posix_acl_access";

// Whether the run's process is in the group `group`.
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
  // An ACL is kept beside the mode only when it grants more.
  if (S_ISREG(info.st_mode)) {
    if (fgetxattr(handle, kAclAttribute, nullptr, 0) >= 0) {
      facts->extendedAccess = true;
    } else if (errno != ENODATA && errno != ENOTSUP) {
      return failedTransfer(HostAction::Facts, handle, errno);
    }
  }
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

HostStatus PosixHost::linkTarget(const std::string& path, std::string* target) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    const int error = errno;
    // Nothing there: the path itself is what an open would create.
    if (error != ENOENT && error != ENOTDIR)
      return posixFailure(openRefusal(error), HostAction::Facts, path, error);
    *target = path;
    return {};
  }
  if (!S_ISLNK(info.st_mode)) {
    *target = path;
    return {};
  }
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    *target = resolved;
    std::free(resolved);
    return {};
  }
  if (errno != ENOENT) {
    const int error = errno;
    return posixFailure(openRefusal(error), HostAction::Facts, path, error);
  }
  // A link to nothing yet: the open would create the file it names.
  std::string named = path;
  // On the heap: the run's stack is kept small.
  std::string text(PATH_MAX, '\0');
  for (int depth = 0; depth < 40; ++depth) {
    if (lstat(named.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const ssize_t n = readlink(named.c_str(), text.data(), text.size() - 1);
    if (n < 0) break;
    const std::string next(text, 0, static_cast<std::size_t>(n));
    named = next.front() == '/'
                ? next
                : named.substr(0, nameStart(named, NameFlavor::Posix)) + next;
  }
  *target = named;
  return {};
}

HostStatus PosixHost::createNew(const std::string& stem, const FileFacts* like,
                                Handle* handle, std::string* made) {
  // The run's own name: its process number, and a count after it should
  // a file of that name be left from an earlier process of that number.
  const std::string own = stem + "." + std::to_string(getpid());
  for (int attempt = 0;; ++attempt) {
    const std::string path =
        attempt == 0 ? own : own + "-" + std::to_string(attempt);
    Reached at;
    if (const int unreached = reach(path, false, &at)) {
      return unreached < 0 ? refused(HostAction::Create, path, at)
                           : posixFailure(openRefusal(unreached),
                                          HostAction::Create, path, unreached);
    }
    // Removed by a signal that ends the run before it takes its place.
    terminal::removeOnSignal(path);
    int fd;
    do {
      fd = ::openat(
          at.dir, at.name,
          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
          like != nullptr ? static_cast<mode_t>(like->mode & 0777) : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      terminal::keepOnSignal();
      if (error == EEXIST && attempt < 100) continue;
      return posixFailure(
          fullMedium(error) ? HostError::DiskFull : openRefusal(error),
          HostAction::Create, path, error);
    }
    // The run's own while it is open: removeLeftovers takes no file whose
    // lock another holds (a file system without locks keeps none).
    flock(fd, LOCK_EX | LOCK_NB);
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    // The old file's owner, group and mode, where there is an old file.
    const bool given =
        known &&
        (like == nullptr ||
         (((info.st_uid == like->owner && info.st_gid == like->group) ||
           fchown(fd,
                  info.st_uid == like->owner ? static_cast<uid_t>(-1)
                                             : like->owner,
                  info.st_gid == like->group ? static_cast<gid_t>(-1)
                                             : like->group) == 0) &&
          // The umask may have taken bits off.
          ((info.st_mode & 07777) == like->mode ||
           fchmod(fd, static_cast<mode_t>(like->mode)) == 0)));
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
    keep(fd, path, info);
    *handle = fd;
    *made = path;
    return {};
  }
}

void PosixHost::removeLeftovers(const std::string& stem) {
  const std::size_t cut = nameStart(stem, NameFlavor::Posix);
  const std::string folder = stem.substr(0, cut);
  const std::string prefix = stem.substr(cut);
  // Read in place: what the folder holds besides costs no memory.
  DIR* stream = opendir(folder.empty() ? "." : folder.c_str());
  if (stream == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (stream == nullptr) return;
  struct Closer {
    DIR* stream;
    ~Closer() { closedir(stream); }
  } closer{stream};
  while (const dirent* entry = readdir(stream)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const std::string path = folder + entry->d_name;
    Reached at;
    if (reach(path, false, &at) != 0) continue;
    int fd;
    do {
      fd = ::openat(at.dir, at.name,
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) continue;
    // A run that holds it is still writing it (a file system without
    // locks keeps none: there it is taken as left).
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
      if (at.dir == AT_FDCWD) {
        ::unlink(at.name);
      } else {
        ::unlinkat(at.dir, at.name, 0);
      }
    }
    ::close(fd);
  }
}

HostStatus PosixHost::replaceFile(const std::string& from,
                                  const std::string& to) {
  Reached old;
  Reached fresh;
  // A new file beside the old one (the usual case) is renamed within the
  // folder that one walk checked, which keeps one handle free.
  const std::size_t cut = nameStart(to, NameFlavor::Posix);
  const bool beside = nameStart(from, NameFlavor::Posix) == cut &&
                      to.compare(0, cut, from, 0, cut) == 0;
  int unreached = reach(to, false, &old);
  if (unreached == 0 && beside && old.dir != AT_FDCWD) {
    fresh.dir = old.dir;
    fresh.name = from.c_str() + cut;
  } else if (unreached == 0) {
    unreached = reach(from, false, &fresh);
  }
  if (unreached < 0)
    return refused(HostAction::Replace, fresh.refusal.path.empty() ? to : from,
                   fresh.refusal.path.empty() ? old : fresh);
  if (unreached != 0)
    return posixFailure(openRefusal(unreached), HostAction::Replace, to,
                        unreached);
  // By the paths themselves where no walk was made.
  if ((fresh.dir == AT_FDCWD && old.dir == AT_FDCWD
           ? ::rename(fresh.name, old.name)
           : ::renameat(fresh.dir, fresh.name, old.dir, old.name)) != 0) {
    const int error = errno;
    // A mount point, or another file system: the board is written in place.
    return posixFailure(
        fullMedium(error)                   ? HostError::DiskFull
        : error == EBUSY || error == EXDEV  ? HostError::NotReplaceable
        : error == EACCES || error == EPERM ? HostError::AccessDenied
                                            : openRefusal(error),
        HostAction::Replace, to, error);
  }
  // In place: the board a signal must leave alone.
  terminal::keepOnSignal();
  return {};
}

HostStatus PosixHost::removeNew(const std::string& path) {
  Reached at;
  const int unreached = reach(path, false, &at);
  if (unreached < 0) return refused(HostAction::Remove, path, at);
  const int removed = unreached != 0       ? -1
                      : at.dir == AT_FDCWD ? ::unlink(at.name)
                                           : ::unlinkat(at.dir, at.name, 0);
  const int error = unreached != 0 ? unreached : errno;
  // Given up: a signal from now on has no new file to remove.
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
