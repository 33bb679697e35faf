// The POSIX host's files: opening, reading, writing within the device
// limit, cutting, locking and closing, by host path.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "host/posix/host-posix.h"
#include "host/posix/terminal-posix.h"

namespace brinmoss {

HostStatus PosixHost::openPath(const std::string& path,
                               const DeviceOpen* device, int flags,
                               Handle* handle) {
  bool nonBlocking = false;
  // For a device, what is there, asked once before the open.
  bool fifo = false;
  Reached at;
  const int unreached = reach(path, true, &at);
  if (unreached < 0) return refused(HostAction::Open, path, at);
  if (device != nullptr) {
    // A device opens only a node that exists.
    struct stat info;
    if (unreached != 0 || fstatat(at.dir, at.name, &info, 0) != 0) {
      const int error = unreached != 0 ? unreached : errno;
      return posixFailure(
          error == ENOENT || error == ENOTDIR ? HostError::UnknownUnit
                                              : openRefusal(error),
          HostAction::Open, path,
          "no such device: " + std::string(std::strerror(error)));
    }
    // A serial port without carrier would block the open itself.
    nonBlocking = S_ISCHR(info.st_mode);
    fifo = S_ISFIFO(info.st_mode);
    // A FIFO in a port's place opens one way, as every FIFO does: a board
    // then waits for its reader within the device limit, a roster for its
    // writer, and no byte goes into a pipe that nobody reads. A file in a
    // device's place opens as openRead and openWrite open it.
    flags = device->serialPort && nonBlocking ? O_RDWR
            : device->forOutput               ? O_WRONLY
                                              : O_RDONLY;
  }
  if (unreached != 0)
    return posixFailure(openRefusal(unreached), HostAction::Open, path,
                        unreached);
  if (device != nullptr ? fifo && flags == O_WRONLY : writesToFifo(at, flags))
    return openFifo(path, at, flags, handle);
  int fd;
  do {
    fd = ::openat(at.dir, at.name,
                  flags | O_CLOEXEC | O_NOCTTY | at.noFollow |
                      (nonBlocking ? O_NONBLOCK : 0),
                  0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    return posixFailure(device != nullptr && error == ENOENT
                            ? HostError::UnknownUnit
                            : openRefusal(error),
                        HostAction::Open, path, error);
  }
  if (nonBlocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // What was opened, asked once; a file that cannot say is not opened.
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return posixFailure(transferError(error), HostAction::Facts, path, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return posixFailure(HostError::AccessDenied, HostAction::Open, path,
                        EISDIR);
  }
  // Only a character device can be a terminal to lock.
  if (S_ISCHR(info.st_mode)) {
    if (HostStatus locked = lockTerminal(fd, path); !locked.ok()) {
      ::close(fd);
      return locked;
    }
  }
  keep(fd, path, info);
  *handle = fd;
  return {};
}

HostStatus PosixHost::openRead(const std::string& path, Handle* handle) {
  return openPath(path, nullptr, O_RDONLY, handle);
}

HostStatus PosixHost::openWrite(const std::string& path, Handle* handle) {
  return openPath(path, nullptr, O_WRONLY, handle);
}

HostStatus PosixHost::createFile(const std::string& path) {
  Handle fd = -1;
  HostStatus status = openPath(path, nullptr, O_WRONLY | O_CREAT, &fd);
  if (status.ok()) {
    ::close(fd);
    files_[static_cast<std::size_t>(fd)] = {};
  }
  return status;
}

HostStatus PosixHost::read(Handle handle, std::uint8_t* buffer,
                           std::size_t count, std::size_t* got) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failedTransfer(HostAction::Read, handle, errno);
  *got = static_cast<std::size_t>(n);
  return {};
}

namespace {

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string describeTimeout(int timeoutMs) {
  return "the device took nothing for " +
         (timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                                : std::to_string(timeoutMs) + " ms");
}

}  // namespace

// Waits until `fd` has room for a byte, at most `timeoutMs` (for ever when
// negative); false once that has passed. A hang-up or an error counts as
// room: the write that follows reports it.
bool roomWithin(int fd, int timeoutMs) {
  pollfd room{fd, POLLOUT, 0};
  const long long deadline = monotonicMs() + timeoutMs;
  for (;;) {
    const long long left = deadline - monotonicMs();
    if (timeoutMs >= 0 && left <= 0) return false;
    const int n = poll(&room, 1, timeoutMs < 0 ? -1 : static_cast<int>(left));
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

int PosixHost::deviceTimeoutMs() { return kDeviceTimeoutMs; }

HostStatus PosixHost::write(Handle handle, const std::uint8_t* bytes,
                            std::size_t count, std::size_t* taken) {
  std::size_t done = 0;
  const bool regular = fileOf(handle).kind == FileKind::Regular;
  // Whether the descriptor takes a byte within the device limit, where one
  // holds; any other is left to its write.
  const auto takesByte = [&] {
    pollfd room{handle, POLLOUT, 0};
    if (poll(&room, 1, 0) != 0) return true;  // ready, or the write reports
    return !limited(handle) || roomWithin(handle, deviceTimeoutMs());
  };
  const auto timedOut = [&] {
    *taken = done;
    // What it still holds would leave whenever the line frees up.
    tcflush(handle, TCOFLUSH);
    return posixFailure(HostError::TimedOut, HostAction::Write, pathOf(handle),
                        describeTimeout(deviceTimeoutMs()));
  };
  while (done < count) {
    // A regular file takes what it takes: only devices and FIFOs can make
    // no progress.
    if (!regular && !takesByte()) return timedOut();
    const ssize_t n = ::write(handle, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Left non-blocking by another program: the rest waits for room,
      // within the device limit where one holds.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!roomWithin(handle, limited(handle) ? deviceTimeoutMs() : -1))
          return timedOut();
        continue;
      }
      *taken = done;
      // A full medium, or a file-size limit, takes fewer bytes than given.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        return posixFailure(HostError::DiskFull, HostAction::Write,
                            pathOf(handle), errno);
      }
      return failedTransfer(HostAction::Write, handle, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *taken = done;
  return {};
}

HostStatus PosixHost::truncateHere(Handle handle) {
  // A pipe or a device: nothing to cut.
  if (fileOf(handle).kind != FileKind::Regular) return {};
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return failedTransfer(HostAction::Seek, handle, errno);
  if (ftruncate(handle, position) != 0)
    return failedTransfer(HostAction::Cut, handle, errno);
  return {};
}

HostStatus PosixHost::seekEnd(Handle handle) {
  if (fileOf(handle).kind != FileKind::Regular) return {};
  if (lseek(handle, 0, SEEK_END) < 0)
    return failedTransfer(HostAction::Seek, handle, errno);
  return {};
}

HostStatus PosixHost::lockFile(Handle handle) {
  const auto deadline = std::chrono::steady_clock::now() + lockWait();
  bool waiting = false;
  for (;;) {
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) return {};
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      // A file system that keeps no locks: the board is written unlocked.
      if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return {};
      return failedTransfer(HostAction::Lock, handle, error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return posixFailure(HostError::SharingViolation, HostAction::Lock,
                          pathOf(handle), "the file is locked by another run");
    }
    if (!waiting) {
      waiting = true;
      lockWaitBegins();
    }
    const timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

HostStatus PosixHost::close(Handle handle) {
  terminal::restoreDrained(handle, deviceTimeoutMs());
  // Linux releases the descriptor even when close reports an error.
  const int closed = ::close(handle);
  const int error = errno;
  releaseTerminalLock(handle);
  HostStatus status;
  if (closed != 0 && error != EINTR)
    status = failedTransfer(HostAction::Close, handle, error);
  if (handle >= 0 && static_cast<std::size_t>(handle) < files_.size())
    files_[static_cast<std::size_t>(handle)] = {};
  return status;
}

}  // namespace brinmoss
