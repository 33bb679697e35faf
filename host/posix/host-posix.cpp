#include "host/posix/host-posix.h"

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

#include "host/posix/terminal-posix.h"

namespace brinmoss {

namespace {

// Conditions of the device or the medium, whatever the call.
bool deviceCondition(int error, HostError* condition) {
  switch (error) {
    case EIO:
      *condition = HostError::DeviceFailed;
      return true;
    case EROFS:
      *condition = HostError::WriteProtected;
      return true;
    case ENOMEDIUM:
      *condition = HostError::NotReady;
      return true;
    case EMEDIUMTYPE:
      *condition = HostError::UnknownMedia;
      return true;
    case ENXIO:
    case ENODEV:
      *condition = HostError::UnknownUnit;
      return true;
    default:
      return false;
  }
}

}  // namespace

HostError openRefusal(int error) {
  HostError condition;
  if (deviceCondition(error, &condition)) return condition;
  switch (error) {
    case ENOENT:
      return HostError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return HostError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return HostError::AccessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return HostError::SharingViolation;
    case EMFILE:
    case ENFILE:
      return HostError::NoFreeHandle;
    case ENOSPC:
    case EDQUOT:
      return HostError::DirectoryFull;
    default:
      return HostError::Refused;
  }
}

namespace {

// Why a read, write, cut, seek or close failed.
HostError transferError(int error) {
  HostError condition;
  if (deviceCondition(error, &condition)) return condition;
  if (error == ENOSPC || error == EDQUOT) return HostError::DiskFull;
  return HostError::IoFailed;
}

bool isRegularFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The speeds a serial port can be set to; B0 keeps the port's own.
speed_t speedOf(std::uint32_t speed) {
  switch (speed) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

// Fields whose year an int holds.
bool usable(const tm& fields) { return fields.tm_year <= INT_MAX - 1900; }

}  // namespace

ClockReading clockReadingAt(std::int64_t seconds) {
  const time_t second = static_cast<time_t>(seconds);
  tm fields{};
  ClockReading reading;
  const bool local = localtime_r(&second, &fields) != nullptr && usable(fields);
  if (!local && !(gmtime_r(&second, &fields) != nullptr && usable(fields))) {
    return reading;  // 01-01-1970 00:00:00
  }
  reading.year = fields.tm_year + 1900;
  reading.month = fields.tm_mon + 1;
  reading.day = fields.tm_mday;
  reading.hour = fields.tm_hour;
  reading.minute = fields.tm_min;
  reading.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
  return reading;
}

bool loadTimeZone() {
  errno = 0;
  tzset();
  const time_t epoch = 0;
  tm fields{};
  localtime_r(&epoch, &fields);
  return errno != ENOMEM;
}

PosixHost::PosixHost() {
  // A closed standard output loses bytes but never ends the run, and a
  // file-size limit makes a write come up short instead of ending the
  // process. They are ignored for the whole process, not only the run:
  // the process is one run, whose last writes (the report, the prompt, a
  // board's pending bytes) come while the run ends, and it starts no other
  // program that would inherit the setting.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A standard stream that was closed would otherwise be the number that
  // the next open gets, and the transcript would be written into a board.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        ::close(null);
      }
    }
  }
  zoneOutOfMemory_ = !loadTimeZone();
}

PosixHost::~PosixHost() { terminal::restoreAll(); }

HostError PosixHost::openPath(const std::string& path, bool device, int flags,
                              Handle* handle) {
  bool nonBlocking = false;
  if (device) {
    // A device opens only a node that exists.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      const int error = errno;
      return failed(error == ENOENT || error == ENOTDIR ? HostError::UnknownUnit
                                                        : openRefusal(error),
                    "no such device: " + std::string(std::strerror(error)));
    }
    // A serial port without carrier would block the open itself.
    nonBlocking = S_ISCHR(info.st_mode);
  }
  if (writesToFifo(path.c_str(), flags))
    return openFifo(path.c_str(), flags, handle);
  int fd;
  do {
    fd = ::open(path.c_str(),
                flags | O_CLOEXEC | O_NOCTTY | (nonBlocking ? O_NONBLOCK : 0),
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    return failed(
        device && error == ENOENT ? HostError::UnknownUnit : openRefusal(error),
        std::strerror(error));
  }
  if (nonBlocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return failed(HostError::AccessDenied, std::strerror(EISDIR));
  }
  // Only a character device can be a terminal to lock.
  if (known && S_ISCHR(info.st_mode)) {
    if (const HostError error = lockTerminal(fd); error != HostError::None) {
      ::close(fd);
      return error;
    }
  }
  const auto slot = static_cast<std::size_t>(fd);
  if (regularFiles_.size() <= slot) regularFiles_.resize(slot + 1);
  regularFiles_[slot] = known && S_ISREG(info.st_mode);
  *handle = fd;
  return HostError::None;
}

HostError PosixHost::openRead(const std::string& path, Handle* handle) {
  return openPath(path, false, O_RDONLY, handle);
}

HostError PosixHost::openWrite(const std::string& path, Handle* handle) {
  return openPath(path, false, O_WRONLY, handle);
}

HostError PosixHost::createFile(const std::string& path) {
  Handle fd = -1;
  const HostError error = openPath(path, false, O_WRONLY | O_CREAT, &fd);
  if (error == HostError::None) ::close(fd);
  return error;
}

HostError PosixHost::openDevice(const std::string& path, const DeviceOpen& how,
                                Handle* handle) {
  const int flags = how.serialPort  ? O_RDWR
                    : how.forOutput ? O_WRONLY
                                    : O_RDONLY;
  if (const HostError error = openPath(path, true, flags, handle);
      error != HostError::None) {
    return error;
  }
  if (!how.serialPort) return HostError::None;
  termios settings;
  if (tcgetattr(*handle, &settings) != 0) return HostError::None;
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  if (const speed_t speed = speedOf(how.speed); speed != B0) {
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
  }
  if (!terminal::switchTo(*handle, settings)) {
    const int error = errno;
    ::close(*handle);
    return failed(HostError::DeviceFailed, std::strerror(error));
  }
  return HostError::None;
}

HostError PosixHost::isCharDevice(Handle handle, bool* isDevice) {
  struct stat info;
  if (fstat(handle, &info) != 0) return failedTransfer(errno);
  *isDevice = S_ISCHR(info.st_mode);
  return HostError::None;
}

HostError PosixHost::setRawMode(Handle handle) {
  if (terminal::switchTo(handle, terminal::Mode::Raw)) return HostError::None;
  return failed(HostError::IoFailed, std::strerror(errno));
}

HostError PosixHost::read(Handle handle, std::uint8_t* buffer,
                          std::size_t count, std::size_t* got) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failedTransfer(errno);
  *got = static_cast<std::size_t>(n);
  return HostError::None;
}

bool isPosixConsole(int fd) {
  struct stat device;
  if (fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  struct stat other;
  if (isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &other) == 0 &&
      other.st_rdev == device.st_rdev) {
    return true;
  }
  return stat("/dev/tty", &other) == 0 && S_ISCHR(other.st_mode) &&
         other.st_rdev == device.st_rdev;
}

bool PosixHost::isConsoleDevice(Handle handle) {
  return isPosixConsole(handle);
}

namespace {

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Whether `fd` is held to the device limit: a character device other than
// the console, or a FIFO (a board that nobody reads must not hold the run
// for ever). A disk file is left to its write, and the console never ends a
// run.
bool limited(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) ||
         (S_ISCHR(info.st_mode) && !isPosixConsole(fd));
}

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

// Whether `fd` takes a byte within `timeoutMs`, for a descriptor held to
// the device limit; any other is left to its write.
bool takesWithin(int fd, int timeoutMs) {
  pollfd room{fd, POLLOUT, 0};
  if (poll(&room, 1, 0) != 0) return true;  // ready, or the write reports
  return !limited(fd) || roomWithin(fd, timeoutMs);
}

std::string describeTimeout(int timeoutMs) {
  return "the device took nothing for " +
         (timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                                : std::to_string(timeoutMs) + " ms");
}

}  // namespace

int PosixHost::deviceTimeoutMs() { return kDeviceTimeoutMs; }

HostError PosixHost::write(Handle handle, const std::uint8_t* bytes,
                           std::size_t count, std::size_t* taken) {
  std::size_t done = 0;
  const auto slot = static_cast<std::size_t>(handle);
  const bool regular = slot < regularFiles_.size() && regularFiles_[slot];
  const auto timedOut = [&] {
    *taken = done;
    // What it still holds would leave whenever the line frees up.
    tcflush(handle, TCOFLUSH);
    return failed(HostError::TimedOut, describeTimeout(deviceTimeoutMs()));
  };
  while (done < count) {
    // A regular file takes what it takes: only devices and FIFOs can make
    // no progress.
    if (!regular && !takesWithin(handle, deviceTimeoutMs())) return timedOut();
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
        lastFailure_ = std::strerror(errno);
        return HostError::None;
      }
      return failedTransfer(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *taken = done;
  return HostError::None;
}

HostError PosixHost::byteWaiting(Handle handle, bool* waiting) {
  pollfd ready{handle, POLLIN, 0};
  const int n = poll(&ready, 1, 0);
  if (n < 0 && errno != EINTR) return failedTransfer(errno);
  *waiting = n > 0 && (ready.revents & POLLIN) != 0;
  return HostError::None;
}

HostError PosixHost::truncateHere(Handle handle) {
  if (!isRegularFile(handle)) return HostError::None;  // a pipe: nothing to cut
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle, position) != 0) {
    return failedTransfer(errno);
  }
  return HostError::None;
}

HostError PosixHost::seekEnd(Handle handle) {
  if (!isRegularFile(handle)) return HostError::None;
  return lseek(handle, 0, SEEK_END) < 0 ? transferError(errno)
                                        : HostError::None;
}

HostError PosixHost::lockFile(Handle handle) {
  const auto deadline = std::chrono::steady_clock::now() + lockWait();
  for (;;) {
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) return HostError::None;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      // A file system that keeps no locks: the board is written unlocked.
      if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL)
        return HostError::None;
      return failedTransfer(error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return failed(HostError::SharingViolation,
                    "the file is locked by another run");
    }
    const timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

HostError PosixHost::close(Handle handle) {
  if (static_cast<std::size_t>(handle) < regularFiles_.size())
    regularFiles_[static_cast<std::size_t>(handle)] = false;
  terminal::restoreDrained(handle, deviceTimeoutMs());
  // Linux releases the descriptor even when close reports an error.
  const int closed = ::close(handle);
  const int error = errno;
  releaseTerminalLock(handle);
  if (closed != 0 && error != EINTR) return failedTransfer(error);
  return HostError::None;
}

HostError PosixHost::failed(HostError error, std::string reason) {
  lastFailure_ = std::move(reason);
  return error;
}

HostError PosixHost::failedTransfer(int error) {
  return failed(transferError(error), std::strerror(error));
}

std::string PosixHost::lastFailure() { return lastFailure_; }

void PosixHost::writeConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Left non-blocking by another program: the rest waits for room.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      roomWithin(STDOUT_FILENO, -1);
      continue;
    }
    if (n <= 0) return;  // lost: the console never ends a run
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PosixHost::stdinIsConsole() { return isatty(STDIN_FILENO) == 1; }

bool PosixHost::stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void PosixHost::clearScreen() { writeConsole("\x1b[2J\x1b[H"); }

void PosixHost::shortPause() {
  const timespec pause{0, 50 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

void PosixHost::discardKeys() { tcflush(STDIN_FILENO, TCIFLUSH); }

void PosixHost::readKey() {
  // Raw: Ctrl-C is a key like any other, and nothing is echoed.
  terminal::switchTo(STDIN_FILENO, terminal::Mode::Raw);
  unsigned char key[16];
  // Another program sharing the terminal may have left it non-blocking:
  // the wait is poll's, and read only takes what is there.
  for (;;) {
    // Continued in the background, the run waits as any reader there does:
    // the read stops it (SIGTTIN) until it is brought to the foreground,
    // where the terminal is raw again and the read takes the key.
    if (!terminal::inForeground(STDIN_FILENO)) {
      if (::read(STDIN_FILENO, key, 1) >= 0 ||
          (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        break;
      }
      continue;
    }
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;  // a stop and continue, for one
      break;
    }
    if ((ready.revents & POLLIN) == 0) break;  // hung up: nothing will come
    if (::read(STDIN_FILENO, key, 1) >= 0 ||
        (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
  }
  // A key that sends several bytes sends them together: what follows
  // within a moment belongs to it.
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0 || (ready.revents & POLLIN) == 0) break;
    if (::read(STDIN_FILENO, key, sizeof key) <= 0) break;
  }
  terminal::restore(STDIN_FILENO);
}

timespec PosixHost::now() {
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  return time;
}

ClockInstant PosixHost::readClock() {
  const timespec time = now();
  const bool valid = time.tv_nsec >= 0 && time.tv_nsec < 1000000000;
  return {static_cast<std::int64_t>(time.tv_sec),
          valid ? static_cast<int>(time.tv_nsec / 10000000) : 0};
}

ClockReading PosixHost::localTime(std::int64_t seconds) {
  return clockReadingAt(seconds);
}

unsigned PosixHost::version() {
  // The run's first step: a zone that could not be had for want of memory
  // fails it as every allocation of the run does.
  if (zoneOutOfMemory_) throw std::bad_alloc();
  return 0x0A00;
}

void PosixHost::disableBreak() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInterrupt_);
  sigaction(SIGQUIT, &ignore, &savedQuit_);
  breakSaved_ = true;
  // Keys typed during the run stay unshown (the break keys raise their
  // signals as before). From the background the settings are not the
  // run's to change.
  if (terminal::inForeground(STDIN_FILENO))
    terminal::switchTo(STDIN_FILENO, terminal::Mode::Quiet);
}

void PosixHost::restoreBreak() {
  if (!breakSaved_) return;
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  sigaction(SIGQUIT, &savedQuit_, nullptr);
  breakSaved_ = false;
  terminal::restore(STDIN_FILENO);
}

}  // namespace brinmoss
