// The host on Windows. Names go through the DOS rules of host/dos_names.h:
// drives are the system's own unless BRINMOSS_DRIVE_<letter> maps one onto
// a folder, the DOS device names open the machine's devices (or what
// BRINMOSS_DEVICE_<NAME> names), and every other name is a disk file,
// opened through its full "\\?\" path so that names that are devices only
// to Windows (COM5, LPT9, CONIN$) are files, as they were under DOS.
#ifndef BRINMOSS_HOST_HOST_WIN32_H_
#define BRINMOSS_HOST_HOST_WIN32_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/host.h"

namespace brinmoss {

// The Windows file system as the name rules see it.
class Win32FileSystem : public FileSystemView {
 public:
  NameFlavor flavor() const override;
  std::optional<std::string> variable(const std::string& name) override;
  std::optional<std::string> realDirectory(const std::string& path) override;
  std::optional<std::string> workingDirectory() override;
  PathKind kindOf(const std::string& path) override;
  std::vector<std::string> entries(const std::string& dir) override;
  std::optional<std::string> driveDirectory(char drive) override;
};

class Win32Host : public Host {
 public:
  Win32Host();
  ~Win32Host() override;

  HostError nameView(std::string_view name, DirectoryView* view) override;
  HostError openRead(std::string_view name, Handle* handle) override;
  HostError openWrite(std::string_view name, Handle* handle) override;
  HostError createFile(std::string_view name) override;
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override;
  HostError isCharDevice(Handle handle, bool* isDevice) override;
  bool isConsoleDevice(Handle handle) override;
  HostError setRawMode(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override;
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override;
  HostError byteWaiting(Handle handle, bool* waiting) override;
  HostError truncateHere(Handle handle) override;
  HostError seekEnd(Handle handle) override;
  // LockFileEx on one byte far beyond any board's end: a Windows lock is
  // mandatory for the bytes it covers, and viewers must still read the
  // board.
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
  void readKey() override;

  ClockInstant readClock() override;
  ClockReading localTime(std::int64_t seconds) override;

  unsigned version() override;
  void disableBreak() override;
  void restoreBreak() override;

 protected:
  // How long lockFile waits for another holder; tests give less.
  virtual std::chrono::milliseconds lockWait() {
    return std::chrono::seconds(kLockWaitSeconds);
  }
  // The write limit of a serial port or printer, kDeviceTimeoutMs; tests
  // give a shorter one.
  virtual int deviceTimeoutMs();

 private:
  // `systemError`, when given, receives the system's error of a refusal.
  HostError open(const std::string& path, unsigned long access,
                 unsigned long disposition, Handle* handle,
                 unsigned long* systemError = nullptr);
  // A looked-up name: a device only where the machine has it, a disk file
  // through its full path.
  HostError openLooked(const HostName& looked, unsigned long access,
                       unsigned long disposition, Handle* handle,
                       unsigned long* systemError = nullptr);
  // A refusal of the name rules, its words kept for lastFailure.
  HostError failed(HostError error, std::string reason);
  void* native(Handle handle) const;
  // A failed transfer, its system error kept for lastFailure.
  HostError failedTransfer(unsigned long error);

  Win32FileSystem files_;
  unsigned long lastError_ = 0;
  std::string lastReason_;  // when the name rules refused, not the system

  // Handles are indexes into this table of native handles.
  std::vector<void*> handles_;
  // Console input modes that a keyboard device or the raw switch changed,
  // restored at close.
  std::map<Handle, unsigned long> savedModes_;
  bool breakDisabled_ = false;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_WIN32_H_
