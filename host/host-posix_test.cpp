// The POSIX host, one call at a time, on the real file system in a
// temporary directory, on pseudo-terminals, and with an injected clock.
#include "host/host-posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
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

#include "app/run_sequence.h"
#include "host/forwarding_host.h"
#include "tests/support.h"
#include "textio/value_text.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::Pty;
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

// How many descriptors the process holds.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A host that checks after each call that the process holds exactly the
// descriptors it held before, and one for each handle that is open.
class DescriptorCheck : public ForwardingHost {
 public:
  explicit DescriptorCheck(Host& base)
      : ForwardingHost(base), baseline_(openDescriptors()) {}
  // "after openWrite: 5 descriptors, 4 expected", one line a call.
  const std::vector<std::string>& leaks() const { return leaks_; }

  HostError nameView(std::string_view name, DirectoryView* dir) override {
    return checked("nameView", base().nameView(name, dir));
  }
  HostError openRead(std::string_view name, Handle* handle) override {
    return opened("openRead", base().openRead(name, handle), handle);
  }
  HostError openWrite(std::string_view name, Handle* handle) override {
    return opened("openWrite", base().openWrite(name, handle), handle);
  }
  HostError createFile(std::string_view name) override {
    return checked("createFile", base().createFile(name));
  }
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override {
    return opened("openDevice",
                  base().openDevice(device, options, forOutput, handle),
                  handle);
  }
  HostError isCharDevice(Handle handle, bool* isDevice) override {
    return checked("isCharDevice", base().isCharDevice(handle, isDevice));
  }
  HostError setRawMode(Handle handle) override {
    return checked("setRawMode", base().setRawMode(handle));
  }
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override {
    return checked("read", base().read(handle, buffer, count, got));
  }
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override {
    return checked("write", base().write(handle, bytes, count, taken));
  }
  HostError byteWaiting(Handle handle, bool* waiting) override {
    return checked("byteWaiting", base().byteWaiting(handle, waiting));
  }
  HostError truncateHere(Handle handle) override {
    return checked("truncateHere", base().truncateHere(handle));
  }
  HostError seekEnd(Handle handle) override {
    return checked("seekEnd", base().seekEnd(handle));
  }
  HostError lockFile(Handle handle) override {
    return checked("lockFile", base().lockFile(handle));
  }
  HostError close(Handle handle) override {
    const HostError error = base().close(handle);
    open_.erase(handle);  // released whatever the outcome
    return checked("close", error);
  }
  std::string hostPath(std::string_view name) override {
    std::string path = base().hostPath(name);
    checked("hostPath", HostError::None);
    return path;
  }
  void clearScreen() override {
    base().clearScreen();
    checked("clearScreen", HostError::None);
  }

 private:
  HostError opened(const char* call, HostError error, const Handle* handle) {
    if (error == HostError::None) open_.insert(*handle);
    return checked(call, error);
  }
  HostError checked(const char* call, HostError error) {
    const std::size_t now = openDescriptors();
    const std::size_t expected = baseline_ + open_.size();
    if (now != expected) {
      leaks_.push_back(std::string("after ") + call + ": " +
                       std::to_string(now) + " descriptors, " +
                       std::to_string(expected) + " expected");
    }
    return error;
  }

  std::size_t baseline_;
  std::set<Handle> open_;
  std::vector<std::string> leaks_;
};

TEST(PosixHost, OpenRefusals) {
  TempDir dir;
  dir.write("file", "x");
  fs::create_directories("adir");
  PosixHost real;
  DescriptorCheck host(real);
  Handle handle = -1;
  EXPECT_EQ(host.openRead("missing", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openRead("nodir/x", &handle), HostError::PathNotFound);
  EXPECT_EQ(host.openWrite("missing", &handle), HostError::FileNotFound);
  EXPECT_EQ(host.openWrite("file/x", &handle), HostError::PathNotFound);
  EXPECT_EQ(host.openRead("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.openWrite("adir", &handle), HostError::AccessDenied);
  EXPECT_EQ(host.createFile("nodir/x"), HostError::PathNotFound);
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_EQ(host.leaks(), std::vector<std::string>{});
}

// A device name opens a device node that exists, and nothing else: it
// never creates a file.
TEST(PosixHost, DeviceNamesNeverCreateFiles) {
  TempDir dir;
  const Variable printer("BRINMOSS_DEVICE_LPT1",
                         (dir.path() / "dev/lp0").string());
  PosixHost real;
  DescriptorCheck host(real);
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
  EXPECT_EQ(host.leaks(), std::vector<std::string>{});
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
  BRINMOSS_NEED_PTY(pty);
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

class ShortLockWait : public PosixHost {
 protected:
  std::chrono::milliseconds lockWait() override {
    return std::chrono::milliseconds(100);
  }
};

// Whole runs on the real host, completed and failed, that between them
// make every host call (a board created and one replaced, devices, a
// terminal, a drive, refusals of every open): no call leaves a descriptor
// open, and the run leaves none.
TEST(PosixHost, NoCallLeavesADescriptorOpen) {
  TempDir dir;
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  ASSERT_FALSE(pty.path.empty()) << "no pseudo-terminal";
  const Variable drive("BRINMOSS_DRIVE_C", dir.path().string());
  const Variable printer("BRINMOSS_DEVICE_LPT1", "/dev/null");
  const struct {
    const char* what;
    std::string config;
    int status;
  } cases[] = {
      {"new boards", "roster.txt\r\nnew.ans\r\nnew.txt\r\nYes\r\n", 0},
      {"boards replaced", "roster.txt\r\nold.ans\r\nold.txt\r\nYes\r\n", 0},
      {"devices", "C:\\ROSTER.TXT\r\nNUL\r\nLPT1:\r\nYes\r\n", 0},
      {"a terminal", "roster.txt\r\n" + pty.path + "\r\nNUL\r\nYes\r\n", 0},
      {"a missing roster", "none.txt\r\na.ans\r\na.txt\r\nYes\r\n", 53},
      {"a directory as a board", "roster.txt\r\nadir\r\na.txt\r\nYes\r\n", 75},
      {"a locked board", "roster.txt\r\nlocked.ans\r\na.txt\r\nYes\r\n", 70},
  };
  dir.write("roster.txt", "10\r\nAlice\r\n20\r\nBob\r\n");
  fs::create_directories(dir.path() / "adir");
  dir.write("locked.ans", "held");
  const int holder = ::open("locked.ans", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  for (const auto& c : cases) {
    dir.write("old.ans", std::string(2000, 'o'));
    dir.write("old.txt", std::string(2000, 'o'));
    dir.write("Brinmoss.CFG", c.config);
    ::testing::internal::CaptureStdout();
    const std::size_t before = openDescriptors();
    int status = -1;
    std::vector<std::string> leaks;
    {
      ShortLockWait host;
      DescriptorCheck check(host);
      status = runBrinmoss(check, {true});
      leaks = check.leaks();
    }
    const std::size_t after = openDescriptors();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(leaks, std::vector<std::string>{}) << c.what;
    EXPECT_EQ(after, before) << c.what;
  }
  ::close(holder);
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

// A POSIX host whose devices time out sooner.
class QuickTimeout : public PosixHost {
 protected:
  int deviceTimeoutMs() override { return 300; }
};

// A terminal whose other end reads nothing: the write that makes no
// progress for the timeout has timed out, and what the terminal
// still held is discarded. Before then, every byte it takes is taken.
TEST(PosixTerminals, DeviceThatTakesNothingTimesOut) {
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  QuickTimeout host;
  Handle handle = -1;
  ASSERT_EQ(host.openWrite(pty.path, &handle), HostError::None);
  ASSERT_EQ(host.setRawMode(handle), HostError::None);
  const std::uint8_t byte = 'x';
  std::size_t written = 0;
  std::size_t taken = 0;
  HostError error = HostError::None;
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
  EXPECT_EQ(host.lastFailure(), "the device took nothing for 300 ms");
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
      const int fd = ::open(c.path, O_WRONLY | O_NOCTTY);
      if (fd < 0 || host.isConsoleDevice(fd) != c.console) _exit(20 + fault);
      ::close(fd);
    }
    // A disk file is never the console.
    const int file = ::open(".", O_RDONLY);
    _exit(host.isConsoleDevice(file) ? 30 : 0);
  }
  int status = -1;
  ASSERT_TRUE(test::eventually(
      [&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "20 + n: case n; 1x: the terminal could not be set up";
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
       {2000, 2, 28, 23, 59, 59}},
      {"local time",
       "XST-2",
       951782399,
       0,
       {951782399, 0},
       {2000, 2, 29, 1, 59, 59}},
      {"local year too large, UTC still fits",
       "XST-14",
       (daysBefore(top + 1) * 86400) - 3600,
       0,
       {(daysBefore(top + 1) * 86400) - 3600, 0},
       {INT_MAX, 12, 31, 23, 0, 0}},
      {"no year fits",
       "UTC",
       LLONG_MAX,
       0,
       {LLONG_MAX, 0},
       {1970, 1, 1, 0, 0, 0}},
      {"no year fits, before",
       "UTC",
       LLONG_MIN,
       0,
       {LLONG_MIN, 0},
       {1970, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Variable local("TZ", c.zone);
    tzset();
    ClockAt host({static_cast<time_t>(c.seconds), c.nanoseconds});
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
  }
  tzset();
}

// The instant is rounded to the second before it is converted, so a change
// of the zone's offset inside the rounded second gives a time the zone's
// clock shows. XST is one hour east of UTC and springs forward at 02:00 on
// the last Sunday of March (2026-03-29) to 03:00, and falls back at 03:00
// on the last Sunday of October (2026-10-25) to 02:00.
TEST(PosixClock, RoundedInstantIsConvertedWhole) {
  const Variable zone("TZ", "XST-1XDT,M3.5.0/2,M10.5.0/3");
  tzset();
  // 2026-03-29 00:59:59 UTC is 01:59:59 XST; 2026-10-25 00:59:59 UTC is
  // 02:59:59 XDT, a second before the clock goes back.
  const long long spring = 1774745999;
  const long long autumn = 1792889999;
  const struct {
    const char* what;
    long long seconds;
    long nanoseconds;
    const char* date;
    const char* time;
  } cases[] = {
      {"the half second before spring goes forward", spring, 500000000,
       "03-29-2026", "03:00:00"},
      {"just under it stays", spring, 499999999, "03-29-2026", "01:59:59"},
      {"the half second before autumn goes back", autumn, 500000000,
       "10-25-2026", "02:00:00"},
      {"just under it stays", autumn, 490000000, "10-25-2026", "02:59:59"},
  };
  for (const auto& c : cases) {
    ClockAt host({static_cast<time_t>(c.seconds), c.nanoseconds});
    TextStore store;
    const ClockReading r = readUpdateClock(host);
    EXPECT_EQ(dateText(store, r).bytes(), c.date) << c.what;
    EXPECT_EQ(timeText(store, r).bytes(), c.time) << c.what;
  }
  tzset();
}

}  // namespace
}  // namespace brinmoss
