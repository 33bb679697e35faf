// The host on POSIX systems (Linux first).
#ifndef BRINMOSS_HOST_HOST_POSIX_H_
#define BRINMOSS_HOST_HOST_POSIX_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostics.h"
#include "host/host.h"
#include "host/posix/root-tree-posix.h"

namespace brinmoss {

// The local date and time of the whole second `seconds` (localtime_r);
// the UTC ones when the local ones cannot be had; 01-01-1970 00:00:00 when
// neither can.
ClockReading clockReadingAt(std::int64_t seconds);

// Has the C library load the zone of TZ now, while file handles are free:
// it opens the zone file on its first conversion, and a run that uses its
// last free handle for a board would otherwise get UTC. False when the C
// library ran out of memory for it.
bool loadTimeZone();

// Why an open or a create was refused (its errno), in the host's terms.
HostError openRefusal(int error);
// Why a read, write, cut, seek or close failed (its errno).
HostError transferError(int error);
// `error` while doing `action` on `path`: in the system's words for the
// errno `code`, or in the host's own `words`.
HostStatus posixFailure(HostError error, HostAction action,
                        std::string_view path, int code);
HostStatus posixFailure(HostError error, HostAction action,
                        std::string_view path, std::string_view words);
// Waits until `fd` has room for a byte, at most `timeoutMs` (for ever when
// negative); false once that has passed. A hang-up or an error counts as
// room: the write that follows reports it.
bool roomWithin(int fd, int timeoutMs);

// Whether the character device `device` (its st_rdev) is the host's
// console: the terminal that standard output is, or the process's
// terminal (/dev/tty), under any name.
bool isPosixConsole(dev_t device);

// What --verbose and --check ask of the machine
// (host/posix/diagnostics-posix.cpp).
class PosixDiagnostics final : public Diagnostics {
 public:
  bool streamIsJournal(std::FILE* stream) override;
  PathReport describePath(const std::string& hostPath) override;
  TreeFacts rootTreeFacts(const std::string& hostPath) override;
  std::string runUser() override;
};

class PosixHost : public Host {
 public:
  // Ignores SIGPIPE and SIGXFSZ (a failed write is reported, never fatal),
  // gives a closed standard stream /dev/null, loads the time zone, and
  // makes every signal that ends or stops the process put terminal
  // settings back first.
  PosixHost();
  ~PosixHost() override;

  // Case-sensitive names on one tree, variables from the environment.
  NameFlavor nameFlavor() override { return NameFlavor::Posix; }
  std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) override;
  std::optional<std::string> workingDirectory() override;
  std::optional<std::string> realDirectory(const std::string& path) override;
  PathKind kindOf(const std::string& path) override;
  std::vector<std::string> entries(const std::string& dir) override;
  std::optional<std::string> driveDirectory(char) override {
    return std::nullopt;  // no drives but the mapped ones
  }

  HostStatus openRead(const std::string& path, Handle* handle) override;
  HostStatus openWrite(const std::string& path, Handle* handle) override;
  HostStatus createFile(const std::string& path) override;
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override;
  FileKind fileKind(Handle handle) override;
  bool isConsoleDevice(Handle handle) override;
  // A terminal or serial port passes every byte untranslated until its
  // handle closes; other devices have nothing to switch.
  HostStatus setRawMode(Handle handle) override;
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override;
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override;
  HostStatus byteWaiting(Handle handle, bool* waiting) override;
  HostStatus truncateHere(Handle handle) override;
  HostStatus seekEnd(Handle handle) override;
  // flock: held by the open file, released by its close.
  HostStatus lockFile(Handle handle) override;
  HostStatus close(Handle handle) override;
  // host/posix/replace-posix.cpp. The new file that createNew makes is
  // removed by a signal that ends the process (terminal::removeOnSignal)
  // until replaceFile renames it or removeNew removes it, the two calls
  // that end that removal (terminal::keepOnSignal).
  HostStatus fileFacts(Handle handle, FileFacts* facts) override;
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override;
  HostStatus linkTarget(const std::string& path, std::string* target) override;
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override;
  void removeLeftovers(const std::string& stem) override;
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override;
  HostStatus removeNew(const std::string& path) override;
  bool runByAdministrator() override;
  HostStatus checkPath(const std::string& path) override;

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

  // Throws std::bad_alloc when the time zone could not be loaded for want
  // of memory.
  unsigned version() override;
  // Also switches the echo of standard input off when it is a terminal
  // (restoreBreak puts it back).
  void disableBreak() override;
  void restoreBreak() override;
  Diagnostics& diagnostics() override { return diagnostics_; }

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
  // Where a call on a host path goes: the path itself, or, for a run by
  // root, its name in the folder that the walk checked
  // (host/posix/root-tree-posix.h), never following a link there.
  struct Reached {
    int dir = AT_FDCWD;
    const char* name = nullptr;
    int noFollow = 0;  // O_NOFOLLOW for a run by root
    CheckedPath checked;
    TreeRefusal refusal;
  };
  // 0 with `at` set; the errno of a step the walk could not take; -1 when
  // a step fails the rule (refused() then gives its failure).
  int reach(const std::string& path, bool followLast, Reached* at);
  // AccessDenied while doing `action` on `path`, in the words of the step
  // that the walk refused.
  static HostStatus refused(HostAction action, const std::string& path,
                            const Reached& at);
  // With `device`: opened only where a node exists, never created, its
  // flags chosen by what the node is (a serial port both ways, anything
  // else, a regular file too, the one way `device` asks); without it, by
  // `flags`.
  HostStatus openPath(const std::string& path, const DeviceOpen* device,
                      int flags, Handle* handle);
  // What the run learned of an open descriptor at its open, kept until
  // its close: its host path (for the words of a failure on it), what it
  // is and, for a device, which, and whether its open switched it.
  struct OpenFile {
    std::string path;
    FileKind kind = FileKind::Other;
    dev_t device = 0;
    bool raw = false;  // a serial port switched to raw at its open
  };
  void keep(int fd, const std::string& path, const struct stat& info);
  const OpenFile& fileOf(Handle handle) const;
  const std::string& pathOf(Handle handle) const { return fileOf(handle).path; }
  // A FIFO, or a character device other than the console: a write to it
  // is held to the device limit (a board that nobody reads must not hold
  // the run for ever). A disk file is left to its write, and the console
  // never ends a run.
  bool limited(Handle handle) const;
  // A failed call on the file open on `handle`, its errno `code`.
  HostStatus failedTransfer(HostAction action, Handle handle, int code) const;
  // A FIFO opened for writing (host/posix/open-posix.cpp): whether `path` is
  // one, and its open, which waits for a reader as long as a device may take
  // nothing and leaves the descriptor non-blocking.
  static bool writesToFifo(const Reached& at, int flags);
  HostStatus openFifo(const std::string& path, const Reached& at, int flags,
                      Handle* handle);
  // Locks the terminal that `fd` is open on for the run, waiting for
  // another run as lockFile does; refused: DeviceSharingViolation. Nothing
  // for anything but a terminal.
  HostStatus lockTerminal(int fd, const std::string& path);
  void releaseTerminalLock(Handle handle);

  // Locks held on a terminal's node through a descriptor of their own,
  // released when the handle closes; a lock on the handle itself needs
  // none.
  struct TerminalLock {
    Handle handle = -1;
    int lock = -1;
  };
  TerminalLock terminalLocks_[4];

  bool zoneOutOfMemory_ = false;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
  bool breakSaved_ = false;
  // What the run opened, by descriptor.
  std::vector<OpenFile> files_;
  PosixDiagnostics diagnostics_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_POSIX_H_
