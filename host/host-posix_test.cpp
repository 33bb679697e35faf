// The POSIX host, one call at a time, on the real file system in a
// temporary directory, on pseudo-terminals, and with an injected clock.
#include "host/host-posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::TempDir;

// Sets an environment variable while it lives.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~Variable() { unsetenv(name_); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
};

// A name looked up on the real file system.
HostName resolvePosixName(std::string_view name) {
  PosixFileSystem files;
  return lookUpName(files, name, false);
}

TEST(PosixNames, SeparatorsAndCaseInsensitiveMatch) {
  TempDir dir;
  dir.write("data/Roster.txt", "r");
  EXPECT_EQ(resolvePosixName("data\\Roster.txt").path, "data/Roster.txt");
  EXPECT_EQ(resolvePosixName("DATA\\ROSTER.TXT").path, "data/Roster.txt");
  EXPECT_EQ(resolvePosixName("Data/new.TXT").path,
            "data/new.TXT");  // as written
  EXPECT_EQ(resolvePosixName("nodir/x").error, HostError::PathNotFound);
  EXPECT_EQ(resolvePosixName("data/Roster.txt/x").error,
            HostError::PathNotFound);
}

// Every letter a to z matches its upper case, and nothing else does.
TEST(PosixNames, CaseIsIgnoredForEveryLetter) {
  TempDir dir;
  std::string lower;
  for (char c = 'a'; c <= 'z'; ++c) lower += c;
  dir.write(lower, "x");
  std::string upper;
  for (char c = 'A'; c <= 'Z'; ++c) upper += c;
  EXPECT_EQ(resolvePosixName(upper).path, lower);
  for (std::size_t i = 0; i < 26; ++i) {
    std::string one = lower;
    one[i] = upper[i];
    EXPECT_EQ(resolvePosixName(one).path, lower) << one;
  }
  // "@" and "`" sit next to the letters; they are not letters.
  dir.write("a@", "x");
  EXPECT_EQ(resolvePosixName("a`").path, "a`");
}

TEST(PosixNames, ExactMatchWinsThenFirstInByteOrder) {
  TempDir dir;
  dir.write("scores.ans", "lower");
  dir.write("Scores.ans", "mixed");
  dir.write("SCORES.ANS", "upper");
  EXPECT_EQ(resolvePosixName("scores.ans").path, "scores.ans");
  EXPECT_EQ(resolvePosixName("Scores.ans").path, "Scores.ans");
  EXPECT_EQ(resolvePosixName("sCoReS.aNs").path, "SCORES.ANS");  // 'S' < 's'
}

TEST(PosixNames, DrivesAndDosDevices) {
  TempDir dir;
  dir.write("bbs/SCORES.ANS", "");
  {
    const Variable drive("BRINMOSS_DRIVE_C", dir.path().string());
    EXPECT_EQ(resolvePosixName("C:\\BBS\\scores.ans").path,
              (dir.path() / "bbs/SCORES.ANS").string());
    // The working directory is C's root: C is the current drive.
    EXPECT_EQ(resolvePosixName("c:bbs").path, "bbs");
    EXPECT_EQ(resolvePosixName("c:\\bbs\\nul.ans").path, "/dev/null");
  }
  EXPECT_EQ(resolvePosixName("C:\\x").error, HostError::UnknownUnit);
  {
    const Variable drive("BRINMOSS_DRIVE_Q", "/no/such/dir");
    EXPECT_EQ(resolvePosixName("Q:\\x").error, HostError::UnknownUnit);
  }
  const struct {
    const char* name;
    const char* path;
  } devices[] = {{"NUL", "/dev/null"},      {"con", "/dev/tty"},
                 {"PRN", "/dev/lp0"},       {"lpt3.txt", "/dev/lp2"},
                 {"AUX", "/dev/ttyS0"},     {"COM4", "/dev/ttyS3"},
                 {"dir/Nul.x", "/dev/null"}};
  for (const auto& d : devices) {
    const HostName resolved = resolvePosixName(d.name);
    EXPECT_EQ(resolved.path, d.path) << d.name;
    EXPECT_TRUE(resolved.device) << d.name;
  }
  EXPECT_FALSE(resolvePosixName("nullish").device);
  const Variable printer("BRINMOSS_DEVICE_LPT1", "/tmp/printer");
  EXPECT_EQ(resolvePosixName("prn").path, "/tmp/printer");
  const Variable own("BRINMOSS_DEVICE_PRN", "/tmp/prn");
  EXPECT_EQ(resolvePosixName("prn").path, "/tmp/prn");
}

// The directory as DOS shows it: inside the mapping with the longest root
// (symbolic links resolved), else C:\; outside the depth is the real one.
TEST(PosixHost, NameViewAsDosShowsIt) {
  TempDir dir;
  fs::create_directories("bbs/doors/tarnhold");
  fs::create_symlink(dir.path() / "bbs", "link");
  const std::string real = fs::canonical(dir.path()).string();
  PosixHost host;
  DirectoryView view;
  const auto viewOf = [&](const char* name) {
    view = {};
    const HostError error = host.nameView(name, &view);
    return error == HostError::None ? view.shown : hostErrorName(error);
  };
  fs::current_path("bbs/doors");
  EXPECT_EQ(viewOf("x"), "C:\\");
  EXPECT_EQ(
      view.depth,
      static_cast<std::size_t>(std::count(real.begin(), real.end(), '/')) + 2);
  {
    const Variable c("BRINMOSS_DRIVE_C", real);
    const Variable d("BRINMOSS_DRIVE_D", (dir.path() / "link").string());
    EXPECT_EQ(viewOf("x"), "D:\\doors");
    EXPECT_EQ(view.depth, 1u);
    EXPECT_EQ(viewOf("\\x"), "D:");
    EXPECT_EQ(viewOf("c:x"), "C:\\");
    EXPECT_EQ(view.depth, 0u);
    fs::current_path("tarnhold");
    EXPECT_EQ(viewOf("x"), "D:\\doors\\tarnhold");
    fs::current_path(real + "/bbs");
    EXPECT_EQ(viewOf("x"), "D:\\");
    fs::create_directories(real + "/bbsx");
    fs::current_path(real + "/bbsx");
    EXPECT_EQ(viewOf("x"), "C:\\bbsx");
    fs::current_path(dir.path());
  }
  EXPECT_EQ(viewOf("C:x"), "UnknownUnit");
  EXPECT_EQ(host.lastFailure(), "BRINMOSS_DRIVE_C is not set");
  const Variable missing("BRINMOSS_DRIVE_Q", "/no/such/dir");
  EXPECT_EQ(viewOf("Q:\\x"), "UnknownUnit");
  const Variable file("BRINMOSS_DRIVE_F", (dir.path() / "link/x").string());
  dir.write("bbs/x", "a file");
  EXPECT_EQ(viewOf("f:"), "UnknownUnit");
  // A working directory that was removed: no current drive.
  fs::create_directories("gone");
  fs::current_path("gone");
  fs::remove(dir.path() / "gone");
  EXPECT_EQ(viewOf("x"), "UnknownUnit");
  EXPECT_EQ(host.lastFailure(), "the working directory no longer exists");
  EXPECT_EQ(host.hostPath("x"), "the working directory no longer exists");
  fs::current_path(dir.path());
}

// Diagnostics name the path that was really looked up, or why there is
// none.
TEST(PosixHost, HostPathIsWhatWasLookedUp) {
  TempDir dir;
  dir.write("BBS/roster.txt", "r");
  const std::string real = fs::canonical(dir.path()).string();
  PosixHost host;
  EXPECT_EQ(host.hostPath("bbs\\ROSTER.TXT"), real + "/BBS/roster.txt");
  EXPECT_EQ(host.hostPath("bbs\\new\\x"), real + "/BBS/new/x");
  EXPECT_EQ(host.hostPath("C:\\BBS\\ROSTER.TXT"),
            "BRINMOSS_DRIVE_C is not set");
  {
    const Variable c("BRINMOSS_DRIVE_C", "/");
    EXPECT_EQ(host.hostPath("C:" + real + "\\BBS\\ROSTER.TXT"),
              real + "/BBS/roster.txt");
  }
  const Variable c("BRINMOSS_DRIVE_C", real);
  EXPECT_EQ(host.hostPath("\\BBS\\ROSTER.TXT"), real + "/BBS/roster.txt");
  EXPECT_EQ(host.hostPath("LPT1:"), "/dev/lp0");
  EXPECT_EQ(host.hostPath("prn"), "/dev/lp0");
  EXPECT_EQ(host.hostPath("CONS:"), "standard output");
}

TEST(PosixHost, OpenRefusals) {
  TempDir dir;
  dir.write("file", "x");
  fs::create_directories("adir");
  PosixHost host;
  Handle handle = -1;
  EXPECT_EQ(host.openRead("missing", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openRead("nodir/x", &handle), HostError::PathNotFound);
  EXPECT_EQ(host.openWrite("missing", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openWrite("file/x", &handle), HostError::PathNotFound);
  EXPECT_EQ(host.openRead("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.openWrite("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.createFile("nodir/x"), HostError::PathNotFound);
  EXPECT_FALSE(fs::exists("missing"));
}

// A device name opens a device node that exists, and nothing else: it
// never creates a file.
TEST(PosixHost, DeviceNamesNeverCreateFiles) {
  TempDir dir;
  const Variable printer("BRINMOSS_DEVICE_LPT1",
                         (dir.path() / "dev/lp0").string());
  PosixHost host;
  Handle handle = -1;
  for (const char* name : {"PRN", "lpt1", "LPT1.TXT"}) {
    EXPECT_EQ(host.openWrite(name, &handle), HostError::UnknownUnit) << name;
    EXPECT_EQ(host.openRead(name, &handle), HostError::UnknownUnit) << name;
    EXPECT_EQ(host.createFile(name), HostError::UnknownUnit) << name;
  }
  EXPECT_EQ(host.openDevice(Device::Lpt1, "", true, &handle),
            HostError::UnknownUnit);
  EXPECT_FALSE(fs::exists(dir.path() / "dev"));
  // A device node that exists is opened.
  const Variable null("BRINMOSS_DEVICE_LPT2", "/dev/null");
  ASSERT_EQ(host.openWrite("lpt2", &handle), HostError::None);
  bool isDevice = false;
  EXPECT_EQ(host.isCharDevice(handle, &isDevice), HostError::None);
  EXPECT_TRUE(isDevice);
  EXPECT_EQ(host.close(handle), HostError::None);
}

class OpenFile : public ::testing::Test {
 protected:
  Handle open(const char* name, bool output) {
    Handle handle = -1;
    const HostError error =
        output ? host.openWrite(name, &handle) : host.openRead(name, &handle);
    EXPECT_EQ(error, HostError::None) << name;
    return handle;
  }

  TempDir dir;
  PosixHost host;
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
  // A full medium takes fewer bytes than given, with no error.
  Handle full = -1;
  ASSERT_EQ(host.openWrite("/dev/full", &full), HostError::None);
  EXPECT_EQ(host.write(full, bytes, 3, &taken), HostError::None);
  EXPECT_EQ(taken, 0u);
  host.close(full);
  // A handle that cannot take bytes fails.
  const Handle readOnly = open("w", false);
  EXPECT_EQ(host.write(readOnly, bytes, 3, &taken), HostError::IoFailed);
  host.close(readOnly);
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
  ASSERT_EQ(host.openWrite("NUL", &null), HostError::None);
  EXPECT_EQ(host.truncateHere(null), HostError::None);
  EXPECT_EQ(host.seekEnd(null), HostError::None);
  host.close(null);
}

// A pseudo-terminal whose both ends the test holds.
struct Pty {
  Pty() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    path = ttyname(slave);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  termios settings() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

TEST(PosixTerminals, RawUntilTheHandleCloses) {
  Pty pty;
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
  const Variable port("BRINMOSS_DEVICE_COM1", pty.path);
  PosixHost host;
  const struct {
    const char* options;
    speed_t speed;  // B0: the port keeps its own
  } cases[] = {{"1200,N,8,1", B1200}, {" 2400 ", B2400},
               {"115200", B115200},   {"", B0},
               {"4294976896", B0},    {"9601", B0}};
  for (const auto& c : cases) {
    termios start = pty.settings();
    cfsetispeed(&start, B38400);
    cfsetospeed(&start, B38400);
    tcsetattr(pty.slave, TCSANOW, &start);
    Handle handle = -1;
    ASSERT_EQ(host.openDevice(Device::Com1, c.options, false, &handle),
              HostError::None);
    const termios open = pty.settings();
    EXPECT_EQ(cfgetospeed(&open), c.speed == B0 ? B38400 : c.speed)
        << c.options;
    EXPECT_EQ(open.c_lflag & ICANON, 0u);
    host.close(handle);
    const termios closed = pty.settings();
    EXPECT_EQ(cfgetospeed(&closed), B38400) << c.options;
    EXPECT_NE(closed.c_lflag & ICANON, 0u);
  }
}

TEST(PosixTerminals, ByteWaitingOnASerialPort) {
  Pty pty;
  const Variable port("BRINMOSS_DEVICE_COM2", pty.path);
  PosixHost host;
  Handle handle = -1;
  ASSERT_EQ(host.openDevice(Device::Com2, "", false, &handle), HostError::None);
  bool waiting = true;
  EXPECT_EQ(host.byteWaiting(handle, &waiting), HostError::None);
  EXPECT_FALSE(waiting);
  ASSERT_EQ(::write(pty.master, "x", 1), 1);
  EXPECT_TRUE(test::eventually([&] {
    return host.byteWaiting(handle, &waiting) == HostError::None && waiting;
  }));
  host.close(handle);
}

// A POSIX host whose clock stands at a chosen time.
class ClockAt : public PosixHost {
 public:
  explicit ClockAt(timespec at) : at_(at) {}

 protected:
  timespec now() override { return at_; }

 private:
  timespec at_;
};

// Days from 1970-01-01 to `year`-01-01 of the proleptic Gregorian
// calendar.
long long daysBefore(long long year) {
  const long long y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 - 719162;
}

TEST(PosixClock, LocalThenUtcThenTheEpoch) {
  const Variable zone("TZ", "UTC");
  tzset();
  const long long top = INT_MAX - 1;  // the last year that can round up
  const struct {
    const char* what;
    const char* zone;
    long long seconds;
    long nanoseconds;
    ClockReading reading;
  } cases[] = {
      {"an ordinary reading",
       "UTC",
       951782399,
       500000000,
       {2000, 2, 28, 23, 59, 59, 50}},
      {"local time", "XST-2", 951782399, 0, {2000, 2, 29, 1, 59, 59, 0}},
      {"local year too large, UTC still fits",
       "XST-14",
       (daysBefore(top + 1) * 86400) - 3600,
       0,
       {INT_MAX - 1, 12, 31, 23, 0, 0, 0}},
      {"no year fits", "UTC", LLONG_MAX, 0, {1970, 1, 1, 0, 0, 0, 0}},
      {"no year fits, before", "UTC", LLONG_MIN, 0, {1970, 1, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Variable local("TZ", c.zone);
    tzset();
    ClockAt host({static_cast<time_t>(c.seconds), c.nanoseconds});
    const ClockReading r = host.readClock();
    EXPECT_EQ(r.year, c.reading.year) << c.what;
    EXPECT_EQ(r.month, c.reading.month) << c.what;
    EXPECT_EQ(r.day, c.reading.day) << c.what;
    EXPECT_EQ(r.hour, c.reading.hour) << c.what;
    EXPECT_EQ(r.minute, c.reading.minute) << c.what;
    EXPECT_EQ(r.second, c.reading.second) << c.what;
    EXPECT_EQ(r.hundredths, c.reading.hundredths) << c.what;
  }
  tzset();
}

}  // namespace
}  // namespace brinmoss
