/*
 * Carries out the host's file, device, console, clock and break calls with POSIX system calls.
 * Names are resolved first and then opened through openPath(), which turns errno into a HostError;
 * the resulting descriptor itself serves as the handle for later calls. Opening a keyboard or
 * serial port changes its terminal settings, and the old ones are kept by handle until close() or
 * the destructor puts them back. disableBreak() and restoreBreak() likewise work as a pair on
 * saved signal actions.
 */
#include "host/host-posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace brinmoss {

namespace {

// Why open() refused, in the host's terms.
HostError openRefusal(int error) {
  switch (error) {
    case ENOENT:
      return HostError::FileNotFound;
    // Something on the way to the file is at fault, not the file itself: a component that is no
    // directory, a name too long or a loop of links.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return HostError::PathNotFound;
    case EACCES:
    case EPERM:
    // Opening a directory for writing is refused here. Opening one for reading succeeds, so
    // openPath() checks for it and gives the same answer.
    case EISDIR:
    case EROFS:
      return HostError::AccessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return HostError::SharingViolation;
    case EMFILE:
    case ENFILE:
      return HostError::NoFreeHandle;
    // When open() itself runs out of space it could not make the new entry, which is a different
    // matter from running out while writing data.
    case ENOSPC:
    case EDQUOT:
      return HostError::DirectoryFull;
    // The device file exists but has no device behind it.
    case ENXIO:
    case ENODEV:
      return HostError::UnknownUnit;
    case EIO:
      return HostError::DeviceFailed;
    default:
      return HostError::Refused;
  }
}

// Also false when fstat fails.
bool isRegularFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Port settings after "COMn:": the first field is the speed.
speed_t speedOf(std::string_view options) {
  // Copied into a string because atoi needs a terminating zero, which a view does not promise.
  // "9600,n,8,1" yields "9600"; without a comma the whole text is the field.
  const std::string field(options.substr(0, options.find(',')));
  switch (std::atoi(field.c_str())) {
    case 300:
      return B300;
    case 1200:
      return B1200;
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
    // Reached by missing, unreadable and unlisted speeds alike, such as 14400. As a real setting
    // B0 would hang up the line, so the caller must test for it and not apply it.
    default:
      return B0;  // keep the port's speed
  }
}

}  // namespace

PosixHost::PosixHost() {
  // A closed standard output loses bytes but never ends the run.
  signal(SIGPIPE, SIG_IGN);
  // A standard stream that was closed would otherwise be the number that
  // the next open gets, and the transcript would be written into a board.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means that the number is free.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // Opened both ways, so one call suits input and output: reads find the end at once and
      // writes are discarded.
      const int null = ::open("/dev/null", O_RDWR);
      // open() gives the lowest free number, and the loop goes upwards, so normally the result is
      // fd itself and must stay open.
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        ::close(null);
      }
    }
  }
}

// close() removes its entry, so what remains belongs to handles still open. Their terminals would
// otherwise stay raw or without echo after the run.
PosixHost::~PosixHost() {
  for (const auto& [fd, saved] : savedTerminals_) {
    tcsetattr(fd, TCSANOW, &saved);
  }
}

// A given drive is always shown at its root with depth 0. With drive 0 the real working directory
// is shown.
HostError PosixHost::currentDirectory(char drive, DirectoryView* dir) {
  if (drive != 0) {
    // The letter is used as passed, and names in the environment are case-sensitive.
    const std::string variable = std::string("BRINMOSS_DRIVE_") + drive;
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return HostError::UnknownUnit;
    dir->shown = std::string(1, drive) + ":\\";
    dir->depth = 0;
    return HostError::None;
  }
  char buffer[4096];
  // Fails when the directory has been removed or its path does not fit the buffer.
  if (getcwd(buffer, sizeof buffer) == nullptr) return HostError::UnknownUnit;
  dir->shown = buffer;
  dir->depth = 0;
  // Counts the slashes that have something after them: "/srv/bbs" has depth 2, and the root alone
  // has 0.
  for (const char* c = buffer; *c; ++c) {
    if (*c == '/' && c[1] != '\0') ++dir->depth;
  }
  return HostError::None;
}

HostError PosixHost::openPath(const std::string& path, int flags,
                              Handle* handle) {
  int fd;
  do {
    // Child processes do not inherit the descriptor, and opening a terminal does not make it the
    // controlling one. The mode matters only with O_CREAT and is narrowed by the umask.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return openRefusal(errno);
  struct stat info;
  // A directory opens for reading without complaint and would fail only at the first read.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return HostError::AccessDenied;
  }
  *handle = fd;
  return HostError::None;
}

HostError PosixHost::openRead(std::string_view name, Handle* handle) {
  const PosixPath resolved = resolvePosixName(name);
  if (resolved.error != HostError::None) return resolved.error;
  return openPath(resolved.path, O_RDONLY, handle);
}

HostError PosixHost::openWrite(std::string_view name, Handle* handle) {
  const PosixPath resolved = resolvePosixName(name);
  if (resolved.error != HostError::None) return resolved.error;
  // Neither creates nor empties the file. A missing one is an error, and old contents stay until
  // truncateHere() cuts them.
  return openPath(resolved.path, O_WRONLY, handle);
}

// Leaves an existing file and its contents alone and still succeeds. No handle is kept, so the
// caller opens the file afterwards.
HostError PosixHost::createFile(std::string_view name) {
  const PosixPath resolved = resolvePosixName(name);
  if (resolved.error != HostError::None) return resolved.error;
  Handle fd = -1;
  const HostError error = openPath(resolved.path, O_WRONLY | O_CREAT, &fd);
  if (error == HostError::None) ::close(fd);
  return error;
}

HostError PosixHost::openDevice(Device device, std::string_view options,
                                bool forOutput, Handle* handle) {
  const std::string path = posixDevicePath(device);
  const bool serial = deviceInfo(device).options == Options::Serial;
  int flags = forOutput ? O_WRONLY : O_RDONLY;
  // A serial port without carrier would block the open itself.
  if (serial) flags = O_RDWR | O_NONBLOCK;
  if (HostError error = openPath(path, flags, handle);
      error != HostError::None) {
    // For a device, a missing file means that the unit does not exist.
    return error == HostError::FileNotFound ? HostError::UnknownUnit : error;
  }
  // Needed only to get past the open; from here on reads should wait for data again.
  if (serial) fcntl(*handle, F_SETFL, fcntl(*handle, F_GETFL) & ~O_NONBLOCK);
  termios settings;
  // tcgetattr fails on anything but a terminal, so a device led to a plain file or a printer skips
  // these settings.
  if ((device == Device::Keyboard || serial) &&
      tcgetattr(*handle, &settings) == 0) {
    // Saved before the first change, under the handle by which close() looks it up.
    savedTerminals_[*handle] = settings;
    if (serial) {
      cfmakeraw(&settings);
      // Ignores the modem control lines and enables the receiver, so a port without carrier still
      // works once it is blocking.
      settings.c_cflag |= CLOCAL | CREAD;
      if (const speed_t speed = speedOf(options); speed != B0) {
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
      }
    } else {
      // One key at a time, not echoed.
      settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      // A read waits without limit for one byte and then returns.
      settings.c_cc[VMIN] = 1;
      settings.c_cc[VTIME] = 0;
    }
    tcsetattr(*handle, TCSANOW, &settings);
  }
  return HostError::None;
}

HostError PosixHost::isCharDevice(Handle handle, bool* isDevice) {
  struct stat info;
  if (fstat(handle, &info) != 0) return HostError::IoFailed;
  *isDevice = S_ISCHR(info.st_mode);
  return HostError::None;
}

// POSIX devices pass bytes untranslated already.
HostError PosixHost::setRawMode(Handle) { return HostError::None; }

HostError PosixHost::read(Handle handle, std::uint8_t* buffer,
                          std::size_t count, std::size_t* got) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  // The end of the input is not an error: it returns None with *got at 0.
  if (n < 0)
    return errno == EIO ? HostError::DeviceFailed : HostError::IoFailed;
  *got = static_cast<std::size_t>(n);
  return HostError::None;
}

HostError PosixHost::write(Handle handle, const std::uint8_t* bytes,
                           std::size_t count, std::size_t* taken) {
  std::size_t done = 0;
  // Repeats until all is taken, so a caller sees fewer bytes than it gave only when the medium is
  // full or takes nothing more.
  while (done < count) {
    const ssize_t n = ::write(handle, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *taken = done;
      // A full medium takes fewer bytes than given.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        // The caller has to compare *taken with count: of 100 bytes with room for 60, the first
        // write takes 60, the next fails, and the result is None with 60.
        return HostError::None;
      }
      return errno == EIO ? HostError::DeviceFailed : HostError::IoFailed;
    }
    // Without this, a device that takes nothing would keep the loop running forever.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *taken = done;
  return HostError::None;
}

HostError PosixHost::byteWaiting(Handle handle, bool* waiting) {
  pollfd ready{handle, POLLIN, 0};
  // A timeout of 0 only looks and never waits. An interrupted poll counts as no byte waiting.
  const int n = poll(&ready, 1, 0);
  if (n < 0 && errno != EINTR) return HostError::IoFailed;
  *waiting = n > 0 && (ready.revents & POLLIN) != 0;
  return HostError::None;
}

HostError PosixHost::truncateHere(Handle handle) {
  if (!isRegularFile(handle)) return HostError::None;  // a pipe: nothing to cut
  // The cut falls at the current position: at byte 10 of a 50-byte file, the first 10 remain.
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle, position) != 0) {
    return HostError::IoFailed;
  }
  return HostError::None;
}

HostError PosixHost::seekEnd(Handle handle) {
  // Pipes and terminals cannot seek, and what is written to them goes to the end anyway.
  if (!isRegularFile(handle)) return HostError::None;
  return lseek(handle, 0, SEEK_END) < 0 ? HostError::IoFailed : HostError::None;
}

HostError PosixHost::close(Handle handle) {
  if (auto saved = savedTerminals_.find(handle);
      saved != savedTerminals_.end()) {
    // Must come before the descriptor is closed, as the settings are reached through it.
    tcsetattr(handle, TCSANOW, &saved->second);
    // The number may be given to another file, and the destructor must not apply these settings to
    // that one.
    savedTerminals_.erase(saved);
  }
  // Linux releases the descriptor even when close reports an error.
  if (::close(handle) != 0 && errno != EINTR) {
    return errno == EIO ? HostError::DeviceFailed : HostError::IoFailed;
  }
  return HostError::None;
}

void PosixHost::writeConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // lost: the console never ends a run
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PosixHost::stdinIsConsole() { return isatty(STDIN_FILENO) == 1; }

bool PosixHost::stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void PosixHost::clearScreen() { writeConsole("\x1b[2J\x1b[H"); }

void PosixHost::shortPause() {
  // 50 million nanoseconds, a twentieth of a second. A signal can end the pause early.
  const timespec pause{0, 50 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

void PosixHost::discardKeys() { tcflush(STDIN_FILENO, TCIFLUSH); }

void PosixHost::readKey() {
  termios saved;
  // When input is not a terminal, no settings are touched and one byte is simply taken from it.
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    // Unlike the keyboard device, this also turns off signal keys, so Ctrl-C arrives as a key and
    // cannot end the run while the terminal is in this state.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char key;
  // Only an interruption repeats the read; the end of the input or an error counts as a key, so a
  // closed input cannot hang here.
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

ClockReading PosixHost::readClock() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  ClockReading reading;
  // The C library counts years from 1900 and months from 0.
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // A leap second is reported as 60, which is held at 59.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Cuts off and does not round, so the range is 0 to 99: 987654321 nanoseconds give 98.
  reading.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return reading;
}

unsigned PosixHost::version() { return 0x0A00; }

void PosixHost::disableBreak() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The old action is stored by the same call that sets the new one. A second disableBreak()
  // before restoreBreak() would store the ignoring action instead, so the calls must not nest.
  sigaction(SIGINT, &ignore, &savedInterrupt_);
  sigaction(SIGQUIT, &ignore, &savedQuit_);
  breakSaved_ = true;
}

void PosixHost::restoreBreak() {
  // Without a preceding disableBreak() there are no saved actions to install.
  if (!breakSaved_) return;
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  sigaction(SIGQUIT, &savedQuit_, nullptr);
  breakSaved_ = false;
}

}  // namespace brinmoss
