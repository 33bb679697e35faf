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

#include "host/diagnostics.h"
#include "host/host.h"

namespace brinmoss {

// What --verbose and --check ask of the machine
// (host/win32/diagnostics-win32.cpp): whether a path is a file or a
// folder, and a file's read-only attribute; owners and rights are not
// looked up, so no hint speaks of them. Windows has no journal stream,
// and a run on Windows walks no tree.
class Win32Diagnostics final : public Diagnostics {
 public:
  PathReport describePath(const std::string& hostPath) override;
};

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

  HostStatus openRead(const std::string& path, Handle* handle) override;
  HostStatus openWrite(const std::string& path, Handle* handle) override;
  HostStatus createFile(const std::string& path) override;
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override;
  FileKind fileKind(Handle handle) override;
  bool isConsoleDevice(Handle handle) override;
  HostStatus setRawMode(Handle handle) override;
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override;
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override;
  HostStatus byteWaiting(Handle handle, bool* waiting) override;
  HostStatus truncateHere(Handle handle) override;
  HostStatus seekEnd(Handle handle) override;
  // LockFileEx on one byte far beyond any board's end: a Windows lock is
  // mandatory for the bytes it covers, and viewers must still read the
  // board.
  HostStatus lockFile(Handle handle) override;
  HostStatus close(Handle handle) override;
  // Identity from the volume and the file index; a file another holder has
  // open without delete sharing is heldOpen (pathFacts asks for delete
  // access to find out). The owner is never changed, and a run is never
  // the administrator of the POSIX rule.
  HostStatus fileFacts(Handle handle, FileFacts* facts) override;
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override;
  // `path` with its last component as the directory spells it, so that
  // the file put in its place keeps the name's case; for a symbolic link,
  // the file it names (GetFinalPathNameByHandleW), so that the link stays.
  HostStatus linkTarget(const std::string& path, std::string* target) override;
  // `stem` and "." and the process number; opened without delete sharing,
  // which is what holds it.
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override;
  // DeleteFileW on each, which another run's open refuses.
  void removeLeftovers(const std::string& stem) override;
  // ReplaceFileW, which keeps the old file's attributes and renames it
  // away even while it is open with delete sharing; NotReplaceable where
  // another holder has it open without (a viewer); MoveFileExW where
  // there is no old file.
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override;
  HostStatus removeNew(const std::string& path) override;
  bool runByAdministrator() override { return false; }
  // Arguments come in the ANSI code page, the host's paths in the OEM one
  // (host/win32/arguments-win32.cpp).
  std::string argumentPath(std::string_view argument) override;
  HostStatus checkPath(const std::string&) override { return {}; }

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
  Diagnostics& diagnostics() override { return diagnostics_; }

 protected:
  // How long lockFile waits for another holder; tests give less.
  virtual std::chrono::milliseconds lockWait() {
    return std::chrono::seconds(kLockWaitSeconds);
  }
  // The write limit of a serial port or printer, kDeviceTimeoutMs; tests
  // give a shorter one.
  virtual int deviceTimeoutMs();

  // The one seam of the system calls for tests: a call of `action` (open,
  // create, read, write, seek, cut, lock, facts, replace, remove, close)
  // fails with the system error this gives, without being made; 0 makes
  // it.
  virtual unsigned long injectedError(HostAction) { return 0; }

 private:
  // `path` opened through the system's form `opens`. `systemError`, when
  // given, receives the system's error of a refusal. `shareDelete`: others
  // may also rename or delete it (a board the run writes, which its new
  // file replaces while this handle is open).
  HostStatus open(const std::string& path, const std::wstring& opens,
                  unsigned long access, unsigned long disposition,
                  Handle* handle, unsigned long* systemError = nullptr,
                  bool shareDelete = false);
  // The handle of `opened`, what it is asked once; closed and a failure
  // when it cannot say.
  HostStatus keep(void* opened, const std::string& path, Handle* handle);
  // Closes `handle`, which nothing has used yet, and frees its slot.
  void discard(Handle handle);
  const std::string& pathOf(Handle handle) const;
  void* native(Handle handle) const;
  // A failed call on the file open on `handle`, its system error `error`.
  HostStatus failedTransfer(HostAction action, Handle handle,
                            unsigned long error) const;
  // Whether the seam fails the call of `action`; its error is then the
  // last error.
  bool seamFails(HostAction action);

  // Handles are indexes into this table of native handles, and of what
  // their opens learned: their host paths, for the words of a failure on
  // them, and what they are.
  std::vector<void*> handles_;
  std::vector<std::string> paths_;
  std::vector<FileKind> kinds_;
  // Console input modes that a keyboard device or the raw switch changed,
  // restored at close.
  std::map<Handle, unsigned long> savedModes_;
  bool breakDisabled_ = false;
  Win32Diagnostics diagnostics_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_WIN32_H_
