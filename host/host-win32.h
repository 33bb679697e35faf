// The host on Windows. Drive letters, case-insensitive names, the device
// names CON, NUL, PRN, AUX, COMn and LPTn, sharing rules and CR LF are the
// system's own, so names reach CreateFile as the configuration holds them.
#ifndef BRINMOSS_HOST_HOST_WIN32_H_
#define BRINMOSS_HOST_HOST_WIN32_H_

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace brinmoss {

class Win32Host : public Host {
 public:
  Win32Host();
  ~Win32Host() override;

  HostError currentDirectory(char drive, DirectoryView* dir) override;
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

 private:
  // `systemError`, when given, receives the system's error of a refusal.
  HostError open(const std::string& path, unsigned long access,
                 unsigned long disposition, Handle* handle,
                 unsigned long* systemError = nullptr);
  void* native(Handle handle) const;
  // A failed transfer, its system error kept for lastFailure.
  HostError failedTransfer(unsigned long error);

  unsigned long lastError_ = 0;

  // Handles are indexes into this table of native handles.
  std::vector<void*> handles_;
  // Console input modes that a keyboard device changed, restored at close.
  std::map<Handle, unsigned long> savedModes_;
  bool breakDisabled_ = false;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_WIN32_H_
