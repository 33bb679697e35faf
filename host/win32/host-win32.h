// The host on Windows: a plain file system in full paths. Paths and
// variables are bytes of the OEM code page, as the configuration holds
// them; each call converts them once to the system's wide form, so that a
// name with bytes 128 to 255 opens the file it opened under DOS and no
// path is held to MAX_PATH. A disk file is opened through its full
// "\\?\" path, so that names that are devices only to Windows (COM5, LPT9,
// CONIN$) are files, as they were under DOS.
#ifndef BRINMOSS_HOST_HOST_WIN32_H_
#define BRINMOSS_HOST_HOST_WIN32_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace brinmoss {

class Win32Host : public Host {
 public:
  Win32Host();
  ~Win32Host() override;

  NameFlavor nameFlavor() override { return NameFlavor::Windows; }
  std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) override;
  std::optional<std::string> workingDirectory() override;
  std::optional<std::string> realDirectory(const std::string& path) override;
  PathKind kindOf(const std::string& path) override;
  // The system matches names without regard to case: nothing to list.
  std::vector<std::string> entries(const std::string&) override { return {}; }
  std::optional<std::string> driveDirectory(char drive) override;

  HostError openRead(const std::string& path, Handle* handle) override;
  HostError openWrite(const std::string& path, Handle* handle) override;
  HostError createFile(const std::string& path) override;
  HostError openDevice(const std::string& path, const DeviceOpen& how,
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
  // Identity from the volume and the file index; a file another holder has
  // open without delete sharing is heldOpen (pathFacts asks for delete
  // access to find out). The owner is never changed, and a run is never
  // the administrator of the POSIX rule.
  HostError fileFacts(Handle handle, FileFacts* facts) override;
  HostError pathFacts(const std::string& path, FileFacts* facts) override;
  // `path` with its last component as the directory spells it, so that
  // the file put in its place keeps the name's case.
  std::string linkTarget(const std::string& path) override;
  HostError createNew(const std::string& path, const FileFacts& like,
                      Handle* handle) override;
  // ReplaceFileW, which keeps the old file's attributes and renames it
  // away even while it is open with delete sharing; MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING where the system refuses that.
  HostError replaceFile(const std::string& from,
                        const std::string& to) override;
  HostError removeFile(const std::string& path) override;
  bool runByAdministrator() override { return false; }
  HostError checkPath(const std::string&) override { return HostError::None; }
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
  // `shareDelete`: others may also rename or delete it (a board the run
  // writes, which its new file replaces while this handle is open).
  HostError open(const std::wstring& path, unsigned long access,
                 unsigned long disposition, Handle* handle,
                 unsigned long* systemError = nullptr,
                 bool shareDelete = false);
  Handle keep(void* opened);
  // A refusal of the host's own, its words kept for lastFailure.
  HostError failed(HostError error, std::string reason);
  void* native(Handle handle) const;
  // A failed transfer, its system error kept for lastFailure.
  HostError failedTransfer(unsigned long error);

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
