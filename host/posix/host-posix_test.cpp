// The POSIX host, one call at a time, on the real file system in a
// temporary directory, on pseudo-terminals, and with an injected clock.
#include "host/posix/host-posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/diagnostics.h"
#include "host/forwarding_host.h"
#include "tests/descriptor_check.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::DescriptorCheck;
using test::Pty;
using test::TempDir;
using test::Variable;

TEST(PosixHost, OpenRefusals) {
  TempDir dir;
  dir.write("file", "x");
  fs::create_directories("adir");
  PosixHost real;
  DescriptorCheck host(real);
  Handle handle = -1;
  EXPECT_EQ(host.openRead("missing", &handle), HostError::FileNotFound);
  // A missing directory is found by the name rules before the host is
  // asked; a plain open cannot tell it from a missing file.
  EXPECT_EQ(host.openRead("nodir/x", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openWrite("missing", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openWrite("file/x", &handle), HostError::PathNotFound);
  EXPECT_EQ(host.openRead("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.openWrite("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.createFile("nodir/x"), HostError::FileNotFound);
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_EQ(host.leaks(), std::vector<std::string>{});
}

// A device opens a node that exists, and nothing else: it never creates a
// file.
TEST(PosixHost, DevicesNeverCreateFiles) {
  TempDir dir;
  PosixHost real;
  DescriptorCheck host(real);
  Handle handle = -1;
  const std::string missing = (dir.path() / "dev/lp0").string();
  for (const bool output : {false, true}) {
    DeviceOpen how;
    how.forOutput = output;
    EXPECT_EQ(host.openDevice(missing, how, &handle), HostError::UnknownUnit);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "dev"));
  // A device node that exists is opened.
  DeviceOpen out;
  out.forOutput = true;
  ASSERT_EQ(host.openDevice("/dev/null", out, &handle), HostError::None);
  EXPECT_EQ(host.fileKind(handle), FileKind::CharDevice);
  EXPECT_EQ(host.close(handle), HostError::None);
  EXPECT_EQ(host.leaks(), std::vector<std::string>{});
}

class OpenFile : public ::testing::Test {
 protected:
  Handle open(const char* name, bool output) {
    Handle handle = -1;
    const HostStatus error =
        output ? host.openWrite(name, &handle) : host.openRead(name, &handle);
    EXPECT_EQ(error, HostError::None) << name;
    return handle;
  }
  void TearDown() override {
    EXPECT_EQ(host.leaks(), std::vector<std::string>{});
  }

  TempDir dir;
  PosixHost real;
  DescriptorCheck host{real};
};

TEST_F(OpenFile, ReadGivesWhatIsThereThenTheEnd) {
  dir.write("r", std::string(700, 'r'));
  const Handle handle = open("r", false);
  std::uint8_t buffer[512];
  std::size_t got = 0;
  EXPECT_EQ(host.read(handle, buffer, 512, &got), HostError::None);
  EXPECT_EQ(got, 512u);
  EXPECT_EQ(host.read(handle, buffer, 512, &got), HostError::None);
  EXPECT_EQ(got, 188u);  // short, not the end
  EXPECT_EQ(host.read(handle, buffer, 512, &got), HostError::None);
  EXPECT_EQ(got, 0u);  // the end
  EXPECT_EQ(host.close(handle), HostError::None);
  EXPECT_EQ(host.read(handle, buffer, 512, &got), HostError::IoFailed);
}

TEST_F(OpenFile, WriteFullShortAndFailed) {
  ASSERT_EQ(host.createFile("w"), HostError::None);
  const Handle handle = open("w", true);
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  std::size_t taken = 0;
  EXPECT_EQ(host.write(handle, bytes, 3, &taken), HostError::None);
  EXPECT_EQ(taken, 3u);
  EXPECT_EQ(host.close(handle), HostError::None);
  EXPECT_EQ(dir.read("w"), "abc");
  // A full medium takes fewer bytes than given: DiskFull, with the words
  // and the path of the call.
  Handle full = -1;
  ASSERT_EQ(host.openWrite("/dev/full", &full), HostError::None);
  const HostStatus noRoom = host.write(full, bytes, 3, &taken);
  EXPECT_EQ(noRoom, HostError::DiskFull);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(noRoom.action(), HostAction::Write);
  EXPECT_EQ(noRoom.path(), "/dev/full");
  EXPECT_EQ(noRoom.words(), "No space left on device");
  EXPECT_EQ(host.close(full), HostError::None);
  // A handle that cannot take bytes fails.
  const Handle readOnly = open("w", false);
  const HostStatus refused = host.write(readOnly, bytes, 3, &taken);
  EXPECT_EQ(refused, HostError::IoFailed);
  EXPECT_EQ(refused.path(), "w");
  EXPECT_EQ(refused.words(), "Bad file descriptor");
  EXPECT_EQ(host.close(readOnly), HostError::None);
  // A handle the host never opened (beyond every one it keeps) fails too.
  EXPECT_EQ(host.write(999, bytes, 3, &taken), HostError::IoFailed);
  // Each failure keeps its own words, whichever way it was told.
  DeviceOpen how;
  Handle none = -1;
  const HostStatus noDevice = host.openDevice("missing-device", how, &none);
  const HostStatus noFile = host.removeNew("missing");
  EXPECT_EQ(noDevice, HostError::UnknownUnit);
  EXPECT_EQ(noDevice.words(), "no such device: No such file or directory");
  EXPECT_EQ(noDevice.path(), "missing-device");
  EXPECT_EQ(noFile, HostError::FileNotFound);
  EXPECT_EQ(noFile.action(), HostAction::Remove);
  EXPECT_EQ(noFile.words(), "No such file or directory");
}

TEST_F(OpenFile, CutAtThePositionAndSeekToTheEnd) {
  dir.write("b", "old board, longer");
  const Handle handle = open("b", true);
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  std::size_t taken = 0;
  EXPECT_EQ(host.write(handle, bytes, 3, &taken), HostError::None);
  EXPECT_EQ(host.truncateHere(handle), HostError::None);
  EXPECT_EQ(dir.read("b"), "new");
  EXPECT_EQ(host.seekEnd(handle), HostError::None);
  EXPECT_EQ(host.write(handle, bytes, 1, &taken), HostError::None);
  EXPECT_EQ(host.close(handle), HostError::None);
  EXPECT_EQ(dir.read("b"), "newn");
  EXPECT_EQ(host.close(handle), HostError::IoFailed);  // closed already
  // A device has nothing to cut and no end to seek to.
  Handle null = -1;
  ASSERT_EQ(host.openWrite("/dev/null", &null), HostError::None);
  EXPECT_EQ(host.truncateHere(null), HostError::None);
  EXPECT_EQ(host.seekEnd(null), HostError::None);
  host.close(null);
}

TEST(PosixTerminals, RawUntilTheHandleCloses) {
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  PosixHost host;
  const termios before = pty.settings();
  Handle handle = -1;
  ASSERT_EQ(host.openRead(pty.path, &handle), HostError::None);
  ASSERT_EQ(host.setRawMode(handle), HostError::None);
  const termios raw = pty.settings();
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // CR and byte 26 come through untranslated, one at a time.
  ASSERT_EQ(::write(pty.master, "A\r\x1a", 3), 3);
  std::uint8_t byte = 0;
  std::size_t got = 0;
  std::string read;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(host.read(handle, &byte, 1, &got), HostError::None);
    read.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(read, "A\r\x1a");
  EXPECT_EQ(host.close(handle), HostError::None);
  const termios after = pty.settings();
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // Nothing to switch on a device that is not a terminal.
  Handle null = -1;
  ASSERT_EQ(host.openWrite("/dev/null", &null), HostError::None);
  EXPECT_EQ(host.setRawMode(null), HostError::None);
  host.close(null);
}

TEST(PosixTerminals, SerialPortSpeedFromItsOptions) {
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  PosixHost host;
  const struct {
    std::uint32_t given;
    speed_t speed;  // B0: the port keeps its own
  } cases[] = {{1200, B1200}, {2400, B2400}, {115200, B115200},
               {0, B0},       {9601, B0},    {4000000000u, B0}};
  for (const auto& c : cases) {
    termios start = pty.settings();
    cfsetispeed(&start, B38400);
    cfsetospeed(&start, B38400);
    tcsetattr(pty.slave, TCSANOW, &start);
    Handle handle = -1;
    DeviceOpen how;
    how.serialPort = true;
    how.speed = c.given;
    ASSERT_EQ(host.openDevice(pty.path, how, &handle), HostError::None);
    const termios open = pty.settings();
    EXPECT_EQ(cfgetospeed(&open), c.speed == B0 ? B38400 : c.speed) << c.given;
    EXPECT_EQ(open.c_lflag & ICANON, 0u);
    host.close(handle);
    const termios closed = pty.settings();
    EXPECT_EQ(cfgetospeed(&closed), B38400) << c.given;
    EXPECT_NE(closed.c_lflag & ICANON, 0u);
  }
}

TEST(PosixTerminals, ByteWaitingOnASerialPort) {
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  PosixHost host;
  Handle handle = -1;
  DeviceOpen how;
  how.serialPort = true;
  ASSERT_EQ(host.openDevice(pty.path, how, &handle), HostError::None);
  bool waiting = true;
  EXPECT_EQ(host.byteWaiting(handle, &waiting), HostError::None);
  EXPECT_FALSE(waiting);
  ASSERT_EQ(::write(pty.master, "x", 1), 1);
  EXPECT_TRUE(test::eventually([&] {
    return host.byteWaiting(handle, &waiting) == HostError::None && waiting;
  }));
  host.close(handle);
}

// The waits that the tests shorten are 30 seconds in the program itself.
TEST(PosixTerminals, DeviceAndLockWaitsAreThirtySeconds) {
  class Waits : public PosixHost {
   public:
    int device() { return deviceTimeoutMs(); }
    std::chrono::milliseconds lock() { return lockWait(); }
  };
  Waits host;
  EXPECT_EQ(host.device(), 30000);
  EXPECT_EQ(host.lock(), std::chrono::seconds(30));
}

// A terminal whose other end reads nothing: the write that makes no
// progress for the timeout has timed out, and what the terminal
// still held is discarded. Before then, every byte it takes is taken.
TEST(PosixTerminals, DeviceThatTakesNothingTimesOut) {
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  test::ShortDeviceTimeout<PosixHost> host;
  Handle handle = -1;
  ASSERT_EQ(host.openWrite(pty.path, &handle), HostError::None);
  ASSERT_EQ(host.setRawMode(handle), HostError::None);
  const std::uint8_t byte = 'x';
  std::size_t written = 0;
  std::size_t taken = 0;
  HostStatus error;
  const auto start = std::chrono::steady_clock::now();
  // A pseudo-terminal takes some kilobytes before it blocks.
  while (written < 1000000 &&
         (error = host.write(handle, &byte, 1, &taken)) == HostError::None) {
    ASSERT_EQ(taken, 1u);
    ++written;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, HostError::TimedOut);
  EXPECT_EQ(taken, 0u);
  EXPECT_GT(written, 1000u);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(error.words(), "the device took nothing for 300 ms");
  EXPECT_EQ(error.path(), pty.path);
  // What the other end can still read is less than was taken.
  std::size_t readable = 0;
  std::uint8_t drained[4096];
  pollfd ready{pty.master, POLLIN, 0};
  ssize_t n = 0;
  while (poll(&ready, 1, 200) == 1 &&
         (n = ::read(pty.master, drained, sizeof drained)) > 0) {
    readable += static_cast<std::size_t>(n);
  }
  EXPECT_LT(readable, written) << "nothing was discarded";
  // A device that takes bytes again is written again.
  EXPECT_EQ(host.write(handle, &byte, 1, &taken), HostError::None);
  EXPECT_EQ(taken, 1u);
  EXPECT_EQ(host.close(handle), HostError::None);
}

// The host's console is the terminal of standard output under any name, or
// the process's terminal; no other device is.
TEST(PosixTerminals, ConsoleDeviceUnderAnyName) {
  Pty console;
  BRINMOSS_NEED_PTY(console);
  Pty other;
  BRINMOSS_NEED_PTY(other);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own, whose terminal is `console`, as its output.
    if (setsid() < 0) _exit(10);
    const int tty = ::open(console.path.c_str(), O_RDWR);
    if (tty < 0 || dup2(tty, STDOUT_FILENO) < 0) _exit(11);
    PosixHost host;
    int fault = 0;
    const struct {
      const char* path;
      bool console;
    } cases[] = {{console.path.c_str(), true},
                 {"/dev/tty", true},
                 {other.path.c_str(), false},
                 {"/dev/null", false}};
    for (const auto& c : cases) {
      ++fault;
      Handle fd = -1;
      if (!host.openWrite(c.path, &fd).ok() ||
          host.isConsoleDevice(fd) != c.console)
        _exit(20 + fault);
      host.close(fd);
    }
    // A disk file is never the console.
    char name[] = "/tmp/bm-console-XXXXXX";
    const int made = mkstemp(name);
    Handle file = -1;
    const bool opened = made >= 0 && host.openRead(name, &file).ok();
    unlink(name);
    _exit(!opened || host.isConsoleDevice(file) ? 30 : 0);
  }
  int status = -1;
  ASSERT_TRUE(test::eventually(
      [&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "20 + n: case n; 1x: the terminal could not be set up";
}

// The process's terminal opened as /dev/tty is locked at the node that a
// standard stream names, standard error's too: here the only one that is
// the terminal, in a /dev of its own (a private mount namespace) where
// the kernel's name for the terminal is missing and only that stream's
// name reaches it. Another run that opens the line by that name meets
// the lock.
TEST(PosixTerminals, ProcessTerminalLockedWhereStandardErrorNamesIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, for a /dev in a private mount namespace";
  Pty line;
  BRINMOSS_NEED_PTY(line);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(10);
    // A session of its own whose terminal is `line`, standard error alone
    // on it.
    if (setsid() < 0) _exit(11);
    const int tty = ::open(line.path.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_RDWR);
    if (tty < 0 || null < 0 || dup2(null, STDIN_FILENO) < 0 ||
        dup2(null, STDOUT_FILENO) < 0 || dup2(tty, STDERR_FILENO) < 0)
      _exit(12);
    // The terminal's node bound at /dev/door-line of a new /dev, where
    // /dev/pts is not.
    const std::string node = "/proc/self/fd/" + std::to_string(tty);
    if (mount("none", "/dev", "tmpfs", 0, "mode=755") != 0 ||
        mknod("/dev/tty", S_IFCHR | 0666, makedev(5, 0)) != 0)
      _exit(13);
    const int spot = ::open("/dev/door-line", O_CREAT | O_WRONLY, 0600);
    if (spot < 0 || ::close(spot) != 0 ||
        mount(node.c_str(), "/dev/door-line", nullptr, MS_BIND, nullptr) != 0)
      _exit(14);
    PosixHost host;
    Handle board = -1;
    if (!host.openDevice("/dev/tty", DeviceOpen{.forOutput = true}, &board)
             .ok())
      _exit(15);
    const int other =
        ::open("/dev/door-line", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0) _exit(16);
    const bool held =
        flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    host.close(board);
    _exit(held ? 0 : 20);
  }
  int status = -1;
  ASSERT_TRUE(test::eventually(
      [&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "20: the line was not locked; 1x: the namespace, the terminal or "
         "the open could not be set up";
}

// Days from 1970-01-01 to `year`-01-01 of the proleptic Gregorian
// calendar.
long long daysBefore(long long year) {
  const long long y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 - 719162;
}

// A stream is the journal's only when JOURNAL_STREAM names its device
// and inode; without the variable, or with a stream that cannot say what
// it is, it is not.
TEST(PosixDiagnostics, StreamIsJournalOnlyWhenTheVariableNamesIt) {
  TempDir dir;
  std::FILE* stream = std::fopen("journal", "w");
  ASSERT_NE(stream, nullptr);
  struct stat info;
  ASSERT_EQ(fstat(fileno(stream), &info), 0);
  const std::string named =
      std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  {
    const Variable journal("JOURNAL_STREAM", named);
    EXPECT_TRUE(PosixDiagnostics().streamIsJournal(stream));
  }
  unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(PosixDiagnostics().streamIsJournal(stream));
  {
    const Variable other("JOURNAL_STREAM", named + "1");
    EXPECT_FALSE(PosixDiagnostics().streamIsJournal(stream));
  }
  std::fclose(stream);
}

TEST(PosixClock, LocalThenUtcThenTheEpoch) {
  const long long top = INT_MAX;  // the last year an int holds
  const struct {
    const char* what;
    const char* zone;
    long long seconds;
    long nanoseconds;
    ClockInstant instant;
    ClockReading reading;
  } cases[] = {
      {"an ordinary reading",
       "UTC",
       951782399,
       509999999,
       {951782399, 50},
       {2000, 2, 28, 23, 59, 59, 0}},
      {"local time",
       "XST-2",
       951782399,
       0,
       {951782399, 0},
       {2000, 2, 29, 1, 59, 59, 7200}},
      {"local time behind UTC, by hours and minutes",
       "XST3:30",
       951782399,
       0,
       {951782399, 0},
       {2000, 2, 28, 20, 29, 59, -12600}},
      {"local year too large, UTC still fits",
       "XST-14",
       (daysBefore(top + 1) * 86400) - 3600,
       0,
       {(daysBefore(top + 1) * 86400) - 3600, 0},
       {INT_MAX, 12, 31, 23, 0, 0, 0}},
      {"no year fits",
       "UTC",
       LLONG_MAX,
       0,
       {LLONG_MAX, 0},
       {1970, 1, 1, 0, 0, 0, 0}},
      {"no year fits, before",
       "UTC",
       LLONG_MIN,
       0,
       {LLONG_MIN, 0},
       {1970, 1, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Variable local("TZ", c.zone);
    tzset();
    test::ClockAt<PosixHost> host(
        {static_cast<time_t>(c.seconds), c.nanoseconds});
    const ClockInstant instant = host.readClock();
    EXPECT_EQ(instant.seconds, c.instant.seconds) << c.what;
    EXPECT_EQ(instant.hundredths, c.instant.hundredths) << c.what;
    const ClockReading r = host.localTime(instant.seconds);
    EXPECT_EQ(r.year, c.reading.year) << c.what;
    EXPECT_EQ(r.month, c.reading.month) << c.what;
    EXPECT_EQ(r.day, c.reading.day) << c.what;
    EXPECT_EQ(r.hour, c.reading.hour) << c.what;
    EXPECT_EQ(r.minute, c.reading.minute) << c.what;
    EXPECT_EQ(r.second, c.reading.second) << c.what;
    EXPECT_EQ(r.utcOffset, c.reading.utcOffset) << c.what;
  }
  tzset();
}

}  // namespace
}  // namespace brinmoss
