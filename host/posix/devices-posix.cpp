// The POSIX host's devices and serial ports: a device path opened only
// where it exists, serial settings, the raw switch, the console under any
// name, a byte waiting on a port.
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

namespace {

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

}  // namespace

HostStatus PosixHost::openDevice(const std::string& path, const DeviceOpen& how,
                                 Handle* handle) {
  // openPath chooses the flags by what is there.
  if (HostStatus opened = openPath(path, &how, 0, handle); !opened.ok())
    return opened;
  if (!how.serialPort || fileOf(*handle).kind != FileKind::CharDevice)
    return {};
  termios settings;
  if (tcgetattr(*handle, &settings) != 0) return {};
  terminal::makeRaw(settings);
  settings.c_cflag |= CLOCAL | CREAD;
  if (const speed_t speed = speedOf(how.speed); speed != B0) {
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
  }
  if (!terminal::switchTo(*handle, settings)) {
    const int error = errno;
    ::close(*handle);
    files_[static_cast<std::size_t>(*handle)] = {};
    return posixFailure(HostError::DeviceFailed, HostAction::Switch, path,
                        error);
  }
  // Switched once: setRawMode has nothing left to do.
  files_[static_cast<std::size_t>(*handle)].raw = true;
  return {};
}

HostStatus PosixHost::setRawMode(Handle handle) {
  if (fileOf(handle).raw || terminal::switchTo(handle, terminal::Mode::Raw))
    return {};
  return posixFailure(HostError::IoFailed, HostAction::Switch, pathOf(handle),
                      errno);
}

bool isPosixConsole(dev_t device) {
  struct stat other;
  if (isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &other) == 0 &&
      other.st_rdev == device) {
    return true;
  }
  return stat("/dev/tty", &other) == 0 && S_ISCHR(other.st_mode) &&
         other.st_rdev == device;
}

bool PosixHost::isConsoleDevice(Handle handle) {
  const OpenFile& file = fileOf(handle);
  return file.kind == FileKind::CharDevice && isPosixConsole(file.device);
}

HostStatus PosixHost::byteWaiting(Handle handle, bool* waiting) {
  pollfd ready{handle, POLLIN, 0};
  const int n = poll(&ready, 1, 0);
  if (n < 0 && errno != EINTR)
    return failedTransfer(HostAction::Wait, handle, errno);
  *waiting = n > 0 && (ready.revents & POLLIN) != 0;
  return {};
}

}  // namespace brinmoss
