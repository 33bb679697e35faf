// What an open on POSIX does beyond the open itself: a FIFO opened for
// writing waits for its reader no longer than a device may take nothing,
// and a terminal that the run switches is the run's alone while open.
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/posix/host-posix.h"

namespace brinmoss {

namespace {

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

bool notTheProcessTerminal(const char* name) {
  return std::strcmp(name, "/dev/tty") != 0;
}

// The node of the terminal with the device number `device` when no
// standard stream names it: a pseudo-terminal's /dev/pts entry, else the
// name the kernel gives the device. Empty when no such node is there.
std::string nodeOfDevice(dev_t device) {
  const unsigned int high = major(device);
  const unsigned int low = minor(device);
  std::string node;
  // Pseudo-terminal slaves have the majors 136 to 143, 256 numbers each.
  if (high >= 136 && high <= 143) {
    node = "/dev/pts/" + std::to_string((high - 136) * 256 + low);
  } else {
    const std::string uevent = "/sys/dev/char/" + std::to_string(high) + ":" +
                               std::to_string(low) + "/uevent";
    const int fd = ::open(uevent.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return {};
    const std::string lines(text, static_cast<std::size_t>(n));
    const std::size_t at = lines.find("DEVNAME=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 8;
    node = "/dev/" + lines.substr(from, lines.find('\n', from) - from);
  }
  struct stat info;
  if (stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode) ||
      info.st_rdev != device)
    return {};
  return node;
}

// The node of the terminal that `fd` is open on, as ttyname names it; for
// /dev/tty, the node of the terminal it stands for: the one a standard
// stream names, else the node of its device number. Empty when there is
// none to be had.
std::string terminalNode(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) == 0 && notTheProcessTerminal(name))
    return name;
#ifdef TIOCGDEV
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) != 0) return {};
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    struct stat info;
    if (ttyname_r(stream, name, sizeof name) == 0 &&
        notTheProcessTerminal(name) && stat(name, &info) == 0 &&
        info.st_rdev == static_cast<dev_t>(device)) {
      return name;
    }
  }
  return nodeOfDevice(static_cast<dev_t>(device));
#else
  return {};
#endif
}

}  // namespace

bool PosixHost::writesToFifo(const Reached& at, int flags) {
  struct stat info;
  return (flags & O_ACCMODE) == O_WRONLY &&
         fstatat(at.dir, at.name, &info, 0) == 0 && S_ISFIFO(info.st_mode);
}

HostStatus PosixHost::openFifo(const std::string& path, const Reached& at,
                               int flags, Handle* handle) {
  // Without a reader a plain open would block for ever; a non-blocking one
  // is refused (ENXIO) until the reader comes. The descriptor stays
  // non-blocking: every write waits for room within the device limit.
  const int timeoutMs = deviceTimeoutMs();
  const long long deadline = monotonicMs() + timeoutMs;
  for (;;) {
    const int fd =
        ::openat(at.dir, at.name,
                 flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | at.noFollow);
    if (fd >= 0) {
      // A FIFO, as writesToFifo found.
      struct stat info {};
      info.st_mode = S_IFIFO;
      keep(fd, path, info);
      *handle = fd;
      return {};
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != ENXIO)
      return posixFailure(openRefusal(error), HostAction::Open, path, error);
    if (monotonicMs() >= deadline) {
      return posixFailure(HostError::TimedOut, HostAction::Open, path,
                          "no reader opened the FIFO within " +
                              std::to_string(timeoutMs) + " ms");
    }
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

HostStatus PosixHost::lockTerminal(int fd, const std::string& path) {
  if (isatty(fd) != 1) return {};
  const std::string node = terminalNode(fd);
  if (node.empty()) return {};
  // The lock is on the node, so another run reaching the same terminal by
  // another name (COM1:, a /dev/pts path, /dev/tty) meets it.
  int lock = fd;
  struct stat opened;
  struct stat named;
  if (fstat(fd, &opened) != 0 || stat(node.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    TerminalLock* free = nullptr;
    for (TerminalLock& slot : terminalLocks_) {
      if (slot.handle < 0) free = &slot;
    }
    if (free == nullptr) return {};
    lock = ::open(node.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (lock < 0) return {};  // no node to hold: no other run's
    *free = {fd, lock};
  }
  const HostStatus locked = PosixHost::lockFile(lock);
  if (locked.ok()) return {};
  if (lock != fd) releaseTerminalLock(fd);
  // A device step as well as an open refuses it with "Permission denied".
  return posixFailure(locked == HostError::SharingViolation
                          ? HostError::DeviceSharingViolation
                          : locked.error(),
                      HostAction::Lock, path, locked.words());
}

void PosixHost::releaseTerminalLock(Handle handle) {
  for (TerminalLock& slot : terminalLocks_) {
    if (slot.handle == handle) {
      ::close(slot.lock);
      slot = {};
    }
  }
}

}  // namespace brinmoss
