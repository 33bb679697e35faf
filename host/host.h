// The platform services that a run needs: files, named devices, the
// console, the clock and the process settings. One small interface; the
// program never calls the operating system except through it.
//
// Every fallible call returns a HostError. HostError::None means success;
// anything else says why the host refused or failed, and the caller turns
// that into a numbered failure. Calls never throw.
#ifndef BRINMOSS_HOST_HOST_H_
#define BRINMOSS_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/devices.h"

namespace brinmoss {

enum class HostError : std::uint8_t {
  None,
  // Why an open or a create was refused.
  PathNotFound,      // a directory of the path does not exist
  FileNotFound,      // the file itself does not exist
  AccessDenied,      // a directory, a read-only file or medium, no right
  SharingViolation,  // another holder has it under a sharing or lock rule
  DirectoryFull,     // the directory can take no new entry
  NoFreeHandle,      // no file handle left
  Refused,           // any other refusal
  // A read, write, close or other transfer that failed.
  IoFailed,
  // A step of writing a file out (a cut, a seek, a close that writes the
  // last bytes) that the medium had no room for.
  DiskFull,
  // Device failures: the host abandons the operation and says why.
  DeviceSharingViolation,
  WriteProtected,
  UnknownUnit,
  OutOfPaper,
  WriteFault,
  NotReady,
  UnknownMedia,
  DeviceFailed,
  // A device, or a FIFO, that took nothing within its limit: "Device
  // timeout", on a disk file's steps as well.
  TimedOut,
};

// True for the conditions from DeviceSharingViolation on.
bool isDeviceFailure(HostError error);
// A short stable name ("PathNotFound"), for test messages.
const char* hostErrorName(HostError error);

using Handle = int;

// How long a lock held by another run is waited for.
inline constexpr int kLockWaitSeconds = 30;
// How long a write to a character device may make no progress before the
// device is not ready.
inline constexpr int kDeviceTimeoutMs = 30 * 1000;

// What the name rules measure a file name against, as DOS saw it.
struct DirectoryView {
  // What DOS put in front of the name's bytes after its drive letter: the
  // drive and current directory for a relative name ("C:\BBS\DOORS",
  // "C:\" at a root; a directory counts at most 64 bytes), the drive and
  // colon for a name from a root ("C:"), nothing for a host path that
  // counts as written.
  std::string shown;
  // How many components ".." may climb from where the name starts.
  std::size_t depth = 0;
};

// An instant of the host's clock: whole seconds since 1970-01-01
// 00:00:00 UTC, and the hundredths of the second under way.
struct ClockInstant {
  std::int64_t seconds = 0;
  int hundredths = 0;
};

// The local date and time of day of a whole second.
struct ClockReading {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct Host {
  virtual ~Host() = default;

  // Files. Names reach the host as the configuration holds them, already
  // checked by the program's file-name rules; the host maps them onto its
  // own paths by the rules of host/dos_names.h. nameView tells the rules
  // what DOS saw in front of the name; UnknownUnit when its drive (or the
  // working directory) cannot be had.
  virtual HostError nameView(std::string_view name, DirectoryView* view) = 0;
  virtual HostError openRead(std::string_view name, Handle* handle) = 0;
  // Opens an existing file for writing; never creates, never cuts.
  virtual HostError openWrite(std::string_view name, Handle* handle) = 0;
  // Creates an empty file with ordinary attributes and closes it.
  virtual HostError createFile(std::string_view name) = 0;
  // A named device whose transfer is the host's (devices.h); `options` is
  // what follows its colon, already checked.
  virtual HostError openDevice(Device device, std::string_view options,
                               bool forOutput, Handle* handle) = 0;
  virtual HostError isCharDevice(Handle handle, bool* isDevice) = 0;
  // Whether a character device is the host's console (the terminal of
  // standard output, under a name of its own). It cannot fail: false when
  // the host cannot tell.
  virtual bool isConsoleDevice(Handle handle) = 0;
  virtual HostError setRawMode(Handle handle) = 0;
  // A read that gives 0 bytes and no error is the end of the data.
  virtual HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                         std::size_t* got) = 0;
  // `taken` below `count` with no error is a short write (a full medium).
  virtual HostError write(Handle handle, const std::uint8_t* bytes,
                          std::size_t count, std::size_t* taken) = 0;
  // Whether a serial port has received a byte that is waiting to be read.
  virtual HostError byteWaiting(Handle handle, bool* waiting) = 0;
  // Cuts the file at the current position.
  virtual HostError truncateHere(Handle handle) = 0;
  virtual HostError seekEnd(Handle handle) = 0;
  // Holds an exclusive lock on a disk file open for output until it is
  // closed, so that two runs never write one board at once. Another
  // holder is waited for, up to kLockWaitSeconds; then SharingViolation.
  // The lock is advisory: a reader still sees the file.
  virtual HostError lockFile(Handle handle) = 0;
  virtual HostError close(Handle handle) = 0;

  // For diagnostics. The host path that opening a name of the
  // configuration looks up (a file after drive mapping and case-insensitive
  // lookup, or the device a device name opens), or why there is none in
  // plain words ("the working directory no longer exists"); and the host's own
  // words for why its last failed file call failed ("No such file or
  // directory"; "" when none did).
  virtual std::string hostPath(std::string_view name) = 0;
  virtual std::string lastFailure() = 0;

  // Console. writeConsole never fails: bytes that cannot be written are
  // lost and the run goes on.
  virtual void writeConsole(std::string_view bytes) = 0;
  virtual bool stdinIsConsole() = 0;
  virtual bool stdoutIsConsole() = 0;
  virtual void clearScreen() = 0;
  virtual void shortPause() = 0;
  virtual void discardKeys() = 0;
  // Waits for one key without echo; any key ends the wait.
  virtual void readKey() = 0;

  // Clock: the instant now, and the local date and time of a whole second
  // (the UTC ones when the local ones cannot be had, 01-01-1970 00:00:00
  // when neither can). A second is converted whole, so a change of the
  // zone's offset is taken at the second it happens.
  virtual ClockInstant readClock() = 0;
  virtual ClockReading localTime(std::int64_t seconds) = 0;

  // Process. The version is major * 256 + minor.
  virtual unsigned version() = 0;
  // Turns the break key off for the run, keeping the earlier setting.
  virtual void disableBreak() = 0;
  virtual void restoreBreak() = 0;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_H_
