// The walk of a path for a run by root, one step at a time from "/".
#include "host/posix/root-tree-posix.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "host/host_path.h"

namespace brinmoss {

namespace {

// At most this many symbolic links on one path, as the kernel allows.
constexpr int kMaxLinks = 40;

// The POSIX ACL as the kernel stores it in its extended attribute: a
// version, then entries of a tag, the permission bits and an id, little
// endian.
constexpr const char* kAclAttribute = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
constexpr unsigned kAclUser = 0x02;
constexpr unsigned kAclGroup = 0x08;
constexpr unsigned kAclMask = 0x10;
constexpr unsigned kAclWrite = 0x02;

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int k = count - 1; k >= 0; --k) value = (value << 8) | bytes[k];
  return value;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The entry of the ACL on `fd` that gives write to a user or a group other
// than root's; 0 when none does, else the errno of the reading.
int aclWriter(int fd, TreeRefusal* writer, bool* found) {
  *found = false;
  unsigned char bytes[4 + 8 * 64];
  ssize_t got = fgetxattr(fd, kAclAttribute, bytes, sizeof bytes);
  if (got < 0 && errno == EBADF) {
    // A descriptor of the path alone (a FIFO): read through the process's
    // own view of it.
    const std::string named = "/proc/self/fd/" + std::to_string(fd);
    got = getxattr(named.c_str(), kAclAttribute, bytes, sizeof bytes);
  }
  if (got < 0) {
    // No ACL, or a file system that keeps none.
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    // More entries than the buffer holds: a tree root trusts has no such.
    if (errno == ERANGE) {
      *found = true;
      writer->aclGroup = false;
      writer->aclId = UINT32_MAX;
      return 0;
    }
    return errno;
  }
  if (got < 4 || littleEndian(bytes, 4) != kAclVersion || (got - 4) % 8 != 0)
    return EIO;
  unsigned mask = 07;
  for (ssize_t at = 4; at < got; at += 8) {
    if (littleEndian(bytes + at, 2) == kAclMask)
      mask = littleEndian(bytes + at + 2, 2);
  }
  for (ssize_t at = 4; at < got; at += 8) {
    const std::uint32_t tag = littleEndian(bytes + at, 2);
    const std::uint32_t perm = littleEndian(bytes + at + 2, 2);
    const std::uint32_t id = littleEndian(bytes + at + 4, 4);
    if ((tag == kAclUser || tag == kAclGroup) && id != 0 &&
        (perm & mask & kAclWrite) != 0) {
      *found = true;
      writer->aclGroup = tag == kAclGroup;
      writer->aclId = id;
      return 0;
    }
  }
  return 0;
}

// The one rule: whether anyone but root may change the file `info`
// describes (open on `fd` for its ACL; -1 where it has none to read).
// Returns 0 with `refusal->fault` set or None, or the errno of the ACL's
// reading.
int judge(const struct stat& info, int fd, const std::string& path,
          TreeRefusal* refusal) {
  refusal->fault = TreeFault::None;
  refusal->path = path;
  refusal->owner = info.st_uid;
  refusal->group = info.st_gid;
  refusal->mode = info.st_mode;
  // A device node is made by root alone and its mode is its users'
  // business (/dev/null is written by all): the path to it is what counts.
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return 0;
  if (info.st_uid != 0) {
    refusal->fault = TreeFault::Owner;
    return 0;
  }
  // A link's own mode means nothing.
  if (S_ISLNK(info.st_mode)) return 0;
  if ((info.st_mode & S_IWOTH) != 0 ||
      ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0)) {
    refusal->fault = TreeFault::Mode;
    return 0;
  }
  if (fd < 0) return 0;
  bool found = false;
  if (const int error = aclWriter(fd, refusal, &found)) return error;
  if (found) refusal->fault = TreeFault::Acl;
  return 0;
}

std::deque<std::string> stepsOf(const std::string& path) {
  std::deque<std::string> steps;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) {
      std::string step = path.substr(at, end - at);
      if (step != ".") steps.push_back(std::move(step));
    }
    at = end + 1;
  }
  return steps;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

int openFolder(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name,
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string refusalWords(const TreeRefusal& refusal) {
  const char* what = S_ISLNK(refusal.mode)   ? "the link "
                     : S_ISDIR(refusal.mode) ? "the folder "
                                             : "the file ";
  std::string words = what + refusal.path + ": ";
  switch (refusal.fault) {
    case TreeFault::None:
      return words + "nobody but root can change it";
    case TreeFault::Owner:
      return words + "owner " + std::to_string(refusal.owner) + ", not root";
    case TreeFault::Mode: {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o",
                    static_cast<unsigned>(refusal.mode & 07777));
      return words + "mode " + mode +
             ((refusal.mode & S_IWOTH) != 0
                  ? std::string(", written by all")
                  : ", written by group " + std::to_string(refusal.group));
    }
    case TreeFault::Acl:
      return words + "an ACL entry gives write to " +
             (refusal.aclGroup ? "group " : "user ") +
             (refusal.aclId == UINT32_MAX ? std::string("others")
                                          : std::to_string(refusal.aclId));
  }
  return words;
}

CheckedPath::~CheckedPath() {
  if (folder_ >= 0) ::close(folder_);
}

int walkChecked(const std::string& path, bool followLast, CheckedPath* checked,
                TreeRefusal* refusal) {
  *refusal = TreeRefusal{};
  std::string start = path;
  if (path.empty() || path.front() != '/') {
    // On the heap: the run's stack is kept small.
    std::string here(PATH_MAX, '\0');
    if (getcwd(here.data(), here.size()) == nullptr)
      return errno == ERANGE ? ENAMETOOLONG : ENOENT;
    here.resize(std::strlen(here.c_str()));
    start = here + "/" + path;
  }
  std::deque<std::string> steps = stepsOf(start);
  Descriptor folder(openFolder(AT_FDCWD, "/"));
  if (folder.get() < 0) return errno;
  std::string folderPath = "/";
  // A folder that others may write, passed for now: the step after it must
  // exist and be root's.
  TreeRefusal pending;
  int links = 0;

  // Judges the folder just entered.
  const auto enter = [&](Descriptor& next, const std::string& nextPath) {
    struct stat info;
    if (fstat(next.get(), &info) != 0) return errno;
    TreeRefusal verdict;
    if (const int error = judge(info, next.get(), nextPath, &verdict))
      return error;
    pending = TreeRefusal{};
    if (verdict.fault == TreeFault::Owner ||
        (verdict.fault != TreeFault::None && (info.st_mode & S_ISVTX) == 0)) {
      *refusal = verdict;
      return EPERM;
    }
    if (verdict.fault != TreeFault::None) pending = verdict;
    folder.reset(next.release());
    folderPath = nextPath;
    return 0;
  };
  {
    Descriptor top(folder.release());
    if (const int error = enter(top, "/")) return error;
  }
  while (!steps.empty()) {
    const std::string name = steps.front();
    steps.pop_front();
    if (name == "..") {
      const std::string parent = folderOf(folderPath, NameFlavor::Posix);
      Descriptor up(openFolder(folder.get(), ".."));
      if (up.get() < 0) return errno;
      if (const int error = enter(up, parent)) return error;
      continue;
    }
    const std::string stepPath = joined(folderPath, name);
    struct stat info;
    if (fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error != ENOENT || !steps.empty()) return error;
      // A name still to be made: only where nobody else may add one.
      if (pending.fault != TreeFault::None) {
        *refusal = pending;
        return EPERM;
      }
      checked->exists_ = false;
      checked->name_ = name;
      checked->folderPath_ = folderPath;
      checked->facts_ = {};
      if (checked->folder_ >= 0) ::close(checked->folder_);
      checked->folder_ = folder.release();
      return 0;
    }
    const bool last = steps.empty();
    if (S_ISLNK(info.st_mode) && (!last || followLast)) {
      TreeRefusal verdict;
      if (const int error = judge(info, -1, stepPath, &verdict)) return error;
      if (verdict.fault != TreeFault::None) {
        *refusal = verdict;
        return EPERM;
      }
      if (++links > kMaxLinks) return ELOOP;
      std::string target(PATH_MAX, '\0');  // on the heap, as above
      const ssize_t got = readlinkat(folder.get(), name.c_str(), target.data(),
                                     target.size() - 1);
      if (got < 0) return errno;
      const std::string text(target, 0, static_cast<std::size_t>(got));
      std::deque<std::string> more = stepsOf(text);
      steps.insert(steps.begin(), more.begin(), more.end());
      if (!text.empty() && text.front() == '/') {
        Descriptor top(openFolder(AT_FDCWD, "/"));
        if (top.get() < 0) return errno;
        if (const int error = enter(top, "/")) return error;
      }
      // Whatever it names is judged in its turn; the folder it lies in
      // stays the one passed.
      continue;
    }
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      Descriptor next(openFolder(folder.get(), name.c_str()));
      if (next.get() < 0) return errno;
      if (const int error = enter(next, stepPath)) return error;
      continue;
    }
    // The file itself. Opened for its ACL only where an open changes
    // nothing: a folder, a regular file; a FIFO by its path alone, since a
    // reader's end opened and closed here would leave a writer that came
    // meanwhile without a reader (SIGPIPE).
    Descriptor own;
    if (S_ISDIR(info.st_mode)) {
      own.reset(openFolder(folder.get(), name.c_str()));
    } else if (S_ISREG(info.st_mode)) {
      own.reset(
          ::openat(folder.get(), name.c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    } else if (S_ISFIFO(info.st_mode)) {
      own.reset(::openat(folder.get(), name.c_str(),
                         O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if ((S_ISDIR(info.st_mode) || S_ISREG(info.st_mode) ||
         S_ISFIFO(info.st_mode)) &&
        own.get() < 0) {
      return errno;
    }
    TreeRefusal verdict;
    if (const int error = judge(info, own.get(), stepPath, &verdict))
      return error;
    if (verdict.fault != TreeFault::None) {
      *refusal = verdict;
      return EPERM;
    }
    checked->exists_ = true;
    checked->name_ = name;
    checked->folderPath_ = folderPath;
    checked->facts_ = info;
    if (checked->folder_ >= 0) ::close(checked->folder_);
    checked->folder_ = folder.release();
    return 0;
  }
  // The path ends on a folder ("/", "dir/.."): it is the file itself, and
  // no sticky bit excuses it.
  if (pending.fault != TreeFault::None) {
    *refusal = pending;
    return EPERM;
  }
  checked->exists_ = true;
  checked->name_ = ".";
  checked->folderPath_ = folderPath;
  if (fstat(folder.get(), &checked->facts_) != 0) return errno;
  if (checked->folder_ >= 0) ::close(checked->folder_);
  checked->folder_ = folder.release();
  return 0;
}

}  // namespace brinmoss
