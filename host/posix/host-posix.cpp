// The POSIX host: what its calls report when they fail, and the process
// settings of a run.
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

// Conditions of the device, the medium or the machine, whatever the call.
bool deviceCondition(int error, HostError* condition) {
  switch (error) {
    case ENOMEM:
      *condition = HostError::OutOfMemory;
      return true;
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

HostError transferError(int error) {
  HostError condition;
  if (deviceCondition(error, &condition)) return condition;
  if (error == ENOSPC || error == EDQUOT) return HostError::DiskFull;
  return HostError::IoFailed;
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

namespace {

std::string systemWords(long code) {
  return std::strerror(static_cast<int>(code));
}

}  // namespace

HostStatus posixFailure(HostError error, HostAction action,
                        std::string_view path, int code) {
  return HostStatus(error, action, path, code, systemWords);
}

HostStatus posixFailure(HostError error, HostAction action,
                        std::string_view path, std::string_view words) {
  return HostStatus(error, action, path, words);
}

void PosixHost::keep(int fd, const std::string& path, const struct stat& info) {
  const auto slot = static_cast<std::size_t>(fd);
  if (files_.size() <= slot) files_.resize(slot + 1);
  OpenFile& file = files_[slot];
  file.path = path;
  file.kind = S_ISREG(info.st_mode)    ? FileKind::Regular
              : S_ISCHR(info.st_mode)  ? FileKind::CharDevice
              : S_ISFIFO(info.st_mode) ? FileKind::Fifo
                                       : FileKind::Other;
  file.device = info.st_rdev;
  file.raw = false;
}

const PosixHost::OpenFile& PosixHost::fileOf(Handle handle) const {
  static const OpenFile none;
  const auto slot = static_cast<std::size_t>(handle);
  return handle >= 0 && slot < files_.size() ? files_[slot] : none;
}

FileKind PosixHost::fileKind(Handle handle) { return fileOf(handle).kind; }

bool PosixHost::limited(Handle handle) const {
  const OpenFile& file = fileOf(handle);
  return file.kind == FileKind::Fifo ||
         (file.kind == FileKind::CharDevice && !isPosixConsole(file.device));
}

HostStatus PosixHost::failedTransfer(HostAction action, Handle handle,
                                     int code) const {
  return posixFailure(transferError(code), action, pathOf(handle), code);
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
