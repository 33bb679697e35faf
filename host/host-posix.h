// The host on POSIX systems (Linux first).
#ifndef BRINMOSS_HOST_HOST_POSIX_H_
#define BRINMOSS_HOST_HOST_POSIX_H_

#include <signal.h>
#include <termios.h>

#include <map>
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
};
PosixPath resolvePosixName(std::string_view name);

// The path of a device of the device table: BRINMOSS_DEVICE_<NAME> for
// its own name, then for the physical device it stands for ("PRN" is
// LPT1), then the built-in path.
std::string posixDevicePath(Device device);

class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;

  HostError currentDirectory(char drive, DirectoryView* dir) override;
  HostError openRead(std::string_view name, Handle* handle) override;
  HostError openWrite(std::string_view name, Handle* handle) override;
  HostError createFile(std::string_view name) override;
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override;
  HostError isCharDevice(Handle handle, bool* isDevice) override;
  HostError setRawMode(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override;
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override;
  HostError byteWaiting(Handle handle, bool* waiting) override;
  HostError truncateHere(Handle handle) override;
  HostError seekEnd(Handle handle) override;
  HostError close(Handle handle) override;

  void writeConsole(std::string_view bytes) override;
  bool stdinIsConsole() override;
  bool stdoutIsConsole() override;
  void clearScreen() override;
  void shortPause() override;
  void discardKeys() override;
  void readKey() override;

  ClockReading readClock() override;

  unsigned version() override;
  void disableBreak() override;
  void restoreBreak() override;

 private:
  HostError openPath(const std::string& path, int flags, Handle* handle);

  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
  bool breakSaved_ = false;
  // Terminals that a named device put into raw mode, restored at close.
  std::map<int, termios> savedTerminals_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_POSIX_H_
