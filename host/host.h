// The platform services that a run needs: a plain file system in host
// paths, devices, the console, the clock and the process settings, and
// what --verbose and --check ask besides (diagnostics(): whether standard
// error is the journal, who owns a file and what it allows). One small
// interface, and a run's only way to the operating system but for the
// lines of --verbose, which go to standard error through the C library.
// main() (app/main.cpp) goes around it too, where no run is made: --help,
// --version and the line for an unknown option are written with the C
// library, SIGPIPE ignored for them.
//
// The host knows nothing of DOS names: textio/file_name.h decides, once per
// open, which host path or device a name of the configuration stands for,
// and hands the host that path.
//
// Every fallible call returns a HostStatus: success, or a failure that
// carries its own words (why the host refused or failed as a HostError,
// what was being done, the host path and the system's own words). The
// caller turns it into a numbered failure and hands it up with it; no one
// asks the host afterwards what went wrong. Calls throw nothing but
// std::bad_alloc, as any allocation of the run may.
#ifndef BRINMOSS_HOST_HOST_H_
#define BRINMOSS_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brinmoss {

class Diagnostics;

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
  // The host had no memory for the call: "Out of memory".
  OutOfMemory,
  // A file that cannot be replaced whole where it is (a mount point, a
  // rename across file systems; on Windows a file another holder has open
  // without delete sharing): its new content goes into it in place.
  NotReplaceable,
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

// What a failed host call was doing.
enum class HostAction : std::uint8_t {
  None,
  Open,    // an open for reading or writing, or of a device
  Create,  // a new file made
  Read,
  Write,
  Seek,
  Cut,  // the file cut at the current position
  Lock,
  Facts,    // what a file or a path is
  Replace,  // a new file put in place of an old one
  Remove,
  Close,
  Switch,  // a device switched to raw transfer
  Wait,    // a serial port asked for a waiting byte
};

// "open", "write", "replace", ...
std::string_view actionText(HostAction action);

// The outcome of a fallible host call: success, or a failure with its own
// words. A success holds nothing and costs nothing to pass on; a failure
// holds one shared record, made once (it takes memory, as any allocation
// of the run does: std::bad_alloc when there is none), so that passing it
// on copies no text and never throws. The system's words for an error
// number are looked up only when asked for, since most failures are
// expected ones (no leftover to remove) that nobody reports.
class HostStatus {
 public:
  // The system's words for its error number `code`.
  using WordsOf = std::string (*)(long code);

  // Success, or (implicitly, from a HostError) a failure without words.
  HostStatus(HostError error = HostError::None) noexcept : error_(error) {}
  // `error` while doing `action` on `path`, the system's error number
  // `code` giving its words through `wordsOf`.
  HostStatus(HostError error, HostAction action, std::string_view path,
             long code, WordsOf wordsOf);
  // `error` while doing `action` on `path`, in the host's own `words`.
  HostStatus(HostError error, HostAction action, std::string_view path,
             std::string_view words);

  bool ok() const { return error_ == HostError::None; }
  HostError error() const { return error_; }
  HostAction action() const;
  // The host path of the failed call; "" when none is known.
  std::string_view path() const;
  // The system's or the host's words ("No space left on device"); ""
  // when there are none.
  std::string words() const;

  friend bool operator==(const HostStatus& status, HostError error) {
    return status.error_ == error;
  }

 private:
  struct Record {
    HostAction action = HostAction::None;
    long code = 0;
    WordsOf wordsOf = nullptr;
    std::string path;
    std::string words;
  };
  void keep(HostAction action, std::string_view path, long code,
            WordsOf wordsOf, std::string_view words);

  HostError error_;
  std::shared_ptr<const Record> record_;
};

using Handle = int;

// How long a lock held by another run is waited for.
inline constexpr int kLockWaitSeconds = 30;
// How long a write to a character device may make no progress before the
// device is not ready.
inline constexpr int kDeviceTimeoutMs = 30 * 1000;

// How a host's file system names things.
enum class NameFlavor : std::uint8_t {
  Posix,    // case-sensitive names, one tree from "/"
  Windows,  // case-insensitive names, drive letters, "\\server\share"
};

// What is at a path.
enum class PathKind : std::uint8_t {
  Missing,        // nothing of that name
  Directory,      // a directory (reached through links)
  Other,          // a file, a device, a link to nothing, or unknown
  NotADirectory,  // a component before the last is no directory
};

// What an open file is.
enum class FileKind : std::uint8_t {
  Regular,     // a disk file
  CharDevice,  // a terminal, a serial port, a printer, the null device...
  Fifo,        // a FIFO: a writer may wait for its reader
  Other,       // anything else: a socket
};

// How a device path is opened. A device is opened only where it exists,
// and never created. Its writes are held to kDeviceTimeoutMs by what the
// open finds it to be (POSIX: a FIFO or a character device other than the
// console; Windows: a device that keeps write timeouts, a serial port or a
// printer), not by its name. A regular file at the path (a device override
// may name one) is opened as openRead or openWrite opens it, and fileKind
// says so: what is there is asked once, by the open.
struct DeviceOpen {
  bool forOutput = false;
  // A serial port named with its colon: opened for reading and writing,
  // switched to raw transfer, at `speed` (0 keeps the port's own) or, on a
  // host that reads them itself, at the settings `options` spells
  // ("9600,N,8,1").
  bool serialPort = false;
  std::uint32_t speed = 0;
  std::string_view options = {};
};

// What a file is, for deciding whether a new file can take its place
// without changing anything but its bytes.
struct FileFacts {
  bool regular = false;  // a regular file: no device, FIFO or directory
  std::uint32_t links = 1;
  // A file this run creates can be given the same owner and group.
  bool ownerKept = true;
  // Windows: another holder has it open without delete sharing, so it
  // cannot be replaced.
  bool heldOpen = false;
  std::uint32_t owner = 0;  // POSIX user and group numbers
  std::uint32_t group = 0;
  // The permission bits (POSIX: st_mode & 07777; Windows: the attributes).
  std::uint32_t mode = 0;
  // POSIX: an ACL that grants more than the permission bits, which a new
  // file would not have.
  bool extendedAccess = false;
  // Which file it is: two facts with equal identity are one file.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool sameFile(const FileFacts& other) const {
    return volume == other.volume && index == other.index;
  }
};

// An instant of the host's clock: whole seconds since 1970-01-01
// 00:00:00 UTC, and the hundredths of the second under way.
struct ClockInstant {
  std::int64_t seconds = 0;
  int hundredths = 0;
};

// The local date and time of day of a whole second, and how far that local
// time is ahead of UTC, in seconds (0 where UTC is shown).
struct ClockReading {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utcOffset = 0;
};

struct Host {
  virtual ~Host() = default;

  // The file system as the name rules ask about it. Paths are the host's
  // own; "" is the working directory.
  virtual NameFlavor nameFlavor() = 0;
  // The environment variables whose names begin with `prefix` (in any case
  // where the host's variable names have none) and whose values are not
  // empty, as name and value; read once per run.
  virtual std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) = 0;
  // The working directory as the system names it (on POSIX with symbolic
  // links resolved; on Windows on the drive it was entered by); nothing
  // when it no longer exists.
  virtual std::optional<std::string> workingDirectory() = 0;
  // The directory `path` with symbolic links resolved; nothing when it is
  // no directory.
  virtual std::optional<std::string> realDirectory(const std::string& path) = 0;
  virtual PathKind kindOf(const std::string& path) = 0;
  // The entries of the directory `dir`; none when it cannot be listed.
  virtual std::vector<std::string> entries(const std::string& dir) = 0;
  // Windows only: the system's current directory of `drive` ("D:\\WORK");
  // nothing when the machine has no such drive.
  virtual std::optional<std::string> driveDirectory(char drive) = 0;

  // Files and devices, by host path.
  virtual HostStatus openRead(const std::string& path, Handle* handle) = 0;
  // Opens an existing file for writing; never creates, never cuts.
  virtual HostStatus openWrite(const std::string& path, Handle* handle) = 0;
  // Creates an empty file with ordinary attributes and closes it.
  virtual HostStatus createFile(const std::string& path) = 0;
  // A device at `path` (a terminal, a printer, a serial port, the null
  // device, or whatever a device override names); UnknownUnit when
  // nothing is there.
  virtual HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                                Handle* handle) = 0;
  // What the file open on `handle` is, as its open found out: the host
  // asks the system once per opened file, and an open that cannot find
  // out fails.
  virtual FileKind fileKind(Handle handle) = 0;
  // Whether a character device is the host's console (the terminal of
  // standard output, under a name of its own). It cannot fail: false when
  // the host cannot tell.
  virtual bool isConsoleDevice(Handle handle) = 0;
  virtual HostStatus setRawMode(Handle handle) = 0;
  // A read that gives 0 bytes and no error is the end of the data.
  virtual HostStatus read(Handle handle, std::uint8_t* buffer,
                          std::size_t count, std::size_t* got) = 0;
  // `taken` below `count` with no error is a short write (a full medium).
  virtual HostStatus write(Handle handle, const std::uint8_t* bytes,
                           std::size_t count, std::size_t* taken) = 0;
  // Whether a serial port has received a byte that is waiting to be read.
  virtual HostStatus byteWaiting(Handle handle, bool* waiting) = 0;
  // Cuts the file at the current position.
  virtual HostStatus truncateHere(Handle handle) = 0;
  virtual HostStatus seekEnd(Handle handle) = 0;
  // Holds an exclusive lock on a disk file open for output until it is
  // closed, so that two runs never write one board at once. Another
  // holder is waited for, up to kLockWaitSeconds; then SharingViolation.
  // The lock is advisory: a reader still sees the file.
  virtual HostStatus lockFile(Handle handle) = 0;
  virtual HostStatus close(Handle handle) = 0;

  // Replacing a file whole (textio/board_file.h decides when).
  // What the file open on `handle` is.
  virtual HostStatus fileFacts(Handle handle, FileFacts* facts) = 0;
  // What the file at `path` is now, links followed.
  virtual HostStatus pathFacts(const std::string& path, FileFacts* facts) = 0;
  // The file that `path` names, symbolic links resolved (the file a link
  // to nothing would create); `path` itself where it names none or the
  // host has no links.
  virtual HostStatus linkTarget(const std::string& path,
                                std::string* target) = 0;
  // Creates a new file named `stem` and a part of this run's own, never one
  // that exists, and opens it for writing; `made` is its path. While it is
  // open the run holds it (POSIX: its flock; Windows: no delete sharing),
  // so that removeLeftover leaves it alone. It is given the mode (Windows:
  // the attributes), owner and group of `like`, or without `like` the
  // ordinary ones (the umask's). A signal that ends the run removes it
  // (POSIX) until replaceFile puts it in place or removeNew removes it.
  virtual HostStatus createNew(const std::string& stem, const FileFacts* like,
                               Handle* handle, std::string* made) = 0;
  // Removes every file in the folder of `stem` whose name begins with
  // that of `stem` and that no run holds (createNew): what runs that were
  // killed left.
  virtual void removeLeftovers(const std::string& stem) = 0;
  // Puts the file `from` in place of `to` in one step: a reader opening
  // `to` meets the one or the other. Succeeds while the run holds `to`
  // open itself; NotReplaceable where `to` cannot be replaced whole. Once
  // `from` is in place, no signal removes it.
  virtual HostStatus replaceFile(const std::string& from,
                                 const std::string& to) = 0;
  // Removes `path`, a new file of createNew's that will not take its
  // place, and ends its removal on a signal: the one call that gives up a
  // new file.
  virtual HostStatus removeNew(const std::string& path) = 0;
  // Whether the run has the rights of the system's administrator (POSIX:
  // an effective user of 0).
  virtual bool runByAdministrator() = 0;
  // The host path that a path given on the program's command line names
  // (--config): its bytes where the arguments come in the code page of
  // the host's paths, as on POSIX.
  virtual std::string argumentPath(std::string_view argument) {
    return std::string(argument);
  }
  // For a run by the administrator: AccessDenied when someone else could
  // change what `path` reaches (POSIX: a folder from the root down, a
  // symbolic link on the way or the file itself, host/posix/root-tree-posix.h),
  // so that the run opens nothing for output while any of its boards is
  // such a path. None otherwise, and for every other run; a path that cannot
  // be reached is left to its open. A run by the administrator opens,
  // creates, replaces and removes only paths that pass.
  virtual HostStatus checkPath(const std::string& path) = 0;

  // What lockFile calls once when it finds the lock held by another run
  // and begins to wait for it; nothing is called while none is set.
  virtual void setLockWaitNotice(std::function<void()> notice) {
    lockWaitNotice_ = std::move(notice);
  }

 protected:
  void lockWaitBegins() const {
    if (lockWaitNotice_) lockWaitNotice_();
  }

 public:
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
  // with the zone's offset (the UTC ones, offset 0, when the local ones
  // cannot be had, 01-01-1970 00:00:00 when neither can). A second is converted
  // whole, so a change of the zone's offset is taken at the second it happens.
  virtual ClockInstant readClock() = 0;
  virtual ClockReading localTime(std::int64_t seconds) = 0;

  // Process. The version is major * 256 + minor.
  virtual unsigned version() = 0;
  // Turns the break key off for the run, keeping the earlier setting.
  virtual void disableBreak() = 0;
  virtual void restoreBreak() = 0;

  // What only --verbose and --check ask of the machine, for their hints
  // (host/diagnostics.h); by default, one that knows nothing.
  virtual Diagnostics& diagnostics();

 private:
  std::function<void()> lockWaitNotice_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_H_
