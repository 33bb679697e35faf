// The host on POSIX systems (Linux first).
#ifndef BRINMOSS_HOST_HOST_POSIX_H_
#define BRINMOSS_HOST_HOST_POSIX_H_

#include <signal.h>
#include <time.h>

#include <chrono>
#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

// How a name from the configuration becomes a POSIX path: backslash and
// slash both separate components; "X:" names go through the environment
// variable BRINMOSS_DRIVE_X; a component that does not exist as written is
// matched without regard to case (an exact match wins; of several
// candidates that differ only in case, the first in byte order); the DOS
// device names (NUL, CON, PRN, AUX, COM1-COM4, LPT1-LPT3, with or without
// an extension) as the last component open the matching device.
struct PosixPath {
  HostError error = HostError::None;
  std::string path;
  bool device = false;  // a DOS device name: never created
};
PosixPath resolvePosixName(std::string_view name);

// The path of a device of the device table: BRINMOSS_DEVICE_<NAME> for
// its own name, then for the physical device it stands for ("PRN" is
// LPT1), then the built-in path.
std::string posixDevicePath(Device device);

// The directory `real` (an absolute path without symbolic links) as DOS
// would show it: inside the BRINMOSS_DRIVE_<letter> mapping with the
// longest root that holds it, that drive, a backslash and the path below
// the root; anywhere else C:\.
std::string dosViewOf(const std::string& real);

// The local date and time of the whole second `seconds` (localtime_r);
// the UTC ones when the local ones cannot be had; 01-01-1970 00:00:00 when
// neither can.
ClockReading clockReadingAt(std::int64_t seconds);

// Has the C library load the zone of TZ now, while file handles are free:
// it opens the zone file on its first conversion, and a run that uses its
// last free handle for a board would otherwise get UTC.
void loadTimeZone();

// Whether `fd` is the host's console: the terminal that standard output
// is, or the process's terminal (/dev/tty), under any name.
bool isPosixConsole(int fd);

class PosixHost : public Host {
 public:
  // Ignores SIGPIPE and SIGXFSZ (a failed write is reported, never fatal),
  // gives a closed standard stream /dev/null, loads the time zone, and
  // makes every signal that ends or stops the process put terminal
  // settings back first.
  PosixHost();
  ~PosixHost() override;

  HostError currentDirectory(char drive, DirectoryView* dir) override;
  HostError openRead(std::string_view name, Handle* handle) override;
  HostError openWrite(std::string_view name, Handle* handle) override;
  HostError createFile(std::string_view name) override;
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override;
  HostError isCharDevice(Handle handle, bool* isDevice) override;
  bool isConsoleDevice(Handle handle) override;
  // A terminal or serial port passes every byte untranslated until its
  // handle closes; other devices have nothing to switch.
  HostError setRawMode(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override;
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override;
  HostError byteWaiting(Handle handle, bool* waiting) override;
  HostError truncateHere(Handle handle) override;
  HostError seekEnd(Handle handle) override;
  // flock: held by the open file, released by its close.
  HostError lockFile(Handle handle) override;
  HostError close(Handle handle) override;
  std::string hostPath(std::string_view name) override;
  std::string lastFailure() override;

  void writeConsole(std::string_view bytes) override;
  bool stdinIsConsole() override;
  bool stdoutIsConsole() override;
  void clearScreen() override;
  void shortPause() override;
  void discardKeys() override;
  // One key, every byte it sends (an arrow key's ESC [ A) consumed.
  void readKey() override;

  ClockInstant readClock() override;
  ClockReading localTime(std::int64_t seconds) override;

  unsigned version() override;
  void disableBreak() override;
  void restoreBreak() override;

 protected:
  // The clock's time; tests give another.
  virtual timespec now();
  // How long lockFile waits for another holder; tests give less.
  virtual std::chrono::milliseconds lockWait() {
    return std::chrono::seconds(kLockWaitSeconds);
  }
  // kDeviceTimeoutMs; tests give a shorter one.
  virtual int deviceTimeoutMs();

 private:
  HostError openPath(const PosixPath& resolved, int flags, Handle* handle);
  // `error`, with the host's words for it kept for lastFailure.
  HostError failed(HostError error, std::string reason);
  HostError failedTransfer(int error);
  HostError failedToResolve(const PosixPath& resolved);

  std::string lastFailure_;

  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
  bool breakSaved_ = false;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_POSIX_H_
