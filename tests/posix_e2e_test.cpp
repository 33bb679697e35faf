// The built program on the real host: terminals (pseudo-terminals),
// signals, resource limits, device names, host errors injected at the
// system call, private mount namespaces, and a standard output that is
// closed or whose reader has gone. Every wait has a deadline: a test fails,
// it never hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using brinmoss::test::config;
using brinmoss::test::eventually;
using brinmoss::test::Pty;
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

const std::string kRoster = "10\r\nAlice\r\n20\r\nBob\r\n";

class Workdir {
 public:
  explicit Workdir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("bm-e2e-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Workdir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::remove(path_.string() + ".stderr", ignored);
  }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const {
    return fs::exists(path_ / name);
  }
  // What the last launched run wrote to standard error.
  std::string errors() const {
    std::ifstream in(path_.string() + ".stderr", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file below the directory, with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), path_).string();
      files[name] = read(name);
    }
    return files;
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// How to start the program.
struct Launch {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> env = {};
  std::vector<std::string> args = {};
  int in = -1;   // standard input; -1: /dev/null
  int out = -1;  // standard output; -1: the file "stdout" in `dir`
  // Runs in the child before the program starts; false: the machine does
  // not allow it (the child exits with 125).
  std::function<bool()> prepare = {};
  // The program: BRINMOSS_QUICK_BINARY is the same program with short device
  // and lock waits (BRINMOSS_TEST_DEVICE_TIMEOUT_MS, _LOCK_WAIT_MS).
  const char* binary = BRINMOSS_BINARY;
};

constexpr int kNotAllowed = 125;

pid_t launch(const Launch& how) {
  const pid_t child = fork();
  if (child != 0) return child;
  for (const auto& [name, value] : how.env)
    setenv(name.c_str(), value.c_str(), 1);
  if (chdir(how.dir.c_str()) != 0) _exit(126);
  const int in = how.in >= 0 ? how.in : open("/dev/null", O_RDONLY);
  const int out = how.out >= 0
                      ? how.out
                      : open((how.dir / "stdout").c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Standard error goes to a file beside the working directory, so that a
  // run that must leave the directory as it was can be checked.
  const int err = open((how.dir.string() + ".stderr").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (how.prepare && !how.prepare()) _exit(kNotAllowed);
  std::vector<char*> argv = {const_cast<char*>("brinmoss")};
  for (const std::string& arg : how.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(how.binary, argv.data());
  _exit(127);
}

struct Ended {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended it
  bool timedOut = false;
};

// Waits for `child`, killing it when the deadline passes.
Ended waitFor(pid_t child, Clock::duration within = kDeadline) {
  const auto deadline = Clock::now() + within;
  int raw = 0;
  while (waitpid(child, &raw, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &raw, 0);
      return {false, -1, true};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(raw)) return {true, WEXITSTATUS(raw), false};
  return {false, WTERMSIG(raw), false};
}

// Sends `signal` to `child` and checks that the signal ended it.
void endBySignal(pid_t child, int signal) {
  kill(child, signal);
  const Ended ended = waitFor(child);
  EXPECT_FALSE(ended.exited) << "signal " << signal;
  EXPECT_EQ(ended.status, signal);
}

int exitStatus(pid_t child) {
  const Ended ended = waitFor(child);
  EXPECT_FALSE(ended.timedOut) << "the program did not end";
  return ended.exited ? ended.status : 1000 + ended.status;
}

// Reads from `fd` until `needle` has appeared or the deadline passed.
std::string readUntil(int fd, const std::string& needle, std::string got = "") {
  const auto deadline = Clock::now() + kDeadline;
  while (got.find(needle) == std::string::npos && Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Everything `fd` gives until it is quiet for a moment.
std::string drain(int fd) {
  std::string got;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) return got;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string maskUpdate(const std::string& board) {
  static const std::regex kUpdate("Updated: [0-9-]{10} at [0-9:]{8}");
  return std::regex_replace(board, kUpdate, "Updated: @");
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(Terminal, ClearsTheScreenAndWaitsForOneKeyAfterAFailure) {
  Workdir dir("pty");  // no Brinmoss.CFG
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(BRINMOSS_BINARY, "brinmoss", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Typed ahead: discarded before the wait.
  ASSERT_EQ(write(master, "ab", 2), 2);
  const std::string shown =
      readUntil(master, "Hit any key to return to system");
  // The terminal echoes the typed-ahead keys; the program's first bytes
  // clear the screen.
  EXPECT_NE(shown.find("\x1b[2J\x1b[HBrinmoss.EXE ver 2.0"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("File not found in module BRINMOSS at address "),
            std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the prompt did not wait";
  // Ctrl-C is a key like any other here.
  ASSERT_EQ(write(master, "\x03", 1), 1);
  readUntil(master, "\n");
  EXPECT_EQ(exitStatus(child), 53);
  close(master);
}

TEST(Terminal, CompletedRunNeverWaits) {
  Workdir dir("pty-ok");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const pid_t child =
      launch({.dir = dir.path(), .in = pty.slave, .out = pty.slave});
  const std::string shown = readUntil(pty.master, "That's All Folks!");
  EXPECT_EQ(exitStatus(child), 0);
  EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
}

// The pause at a terminal: a key that sends several bytes is consumed
// whole, and a termination signal during the wait puts the terminal back.
TEST(Terminal, PauseConsumesAWholeKeyAndIsUndoneBySignals) {
  for (const int signal : {0, SIGTERM, SIGHUP}) {
    Workdir dir("pause");  // no Brinmoss.CFG
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    const termios before = pty.settings();
    const pid_t child =
        launch({.dir = dir.path(), .in = pty.slave, .out = pty.slave});
    readUntil(pty.master, "Hit any key to return to system");
    ASSERT_TRUE(eventually([&] { return !pty.canonical(); }))
        << "the pause did not switch the terminal";
    if (signal == 0) {
      ASSERT_EQ(write(pty.master, "\x1b[A", 3), 3);  // the up arrow
      EXPECT_EQ(exitStatus(child), 53);
      int left = -1;
      ASSERT_EQ(ioctl(pty.slave, FIONREAD, &left), 0);
      EXPECT_EQ(left, 0) << "part of the key was left for the next program";
    } else {
      endBySignal(child, signal);
    }
    EXPECT_TRUE(sameSettings(pty.settings(), before)) << "signal " << signal;
  }
}

// A terminal named as a board gets exactly the bytes a disk board gets, and
// keeps its settings.
TEST(HostDevices, TerminalBoardReceivesTheDiskBoardsBytes) {
  Workdir dir("pty-board");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  const std::string onDisk = dir.read("a.txt");

  Pty pty;

  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", pty.path));
  const pid_t child = launch({.dir = dir.path()});
  std::string shown = readUntil(pty.master, "continue.  \x01\r\n");
  EXPECT_EQ(exitStatus(child), 0) << dir.read("stdout");
  shown += drain(pty.master);
  EXPECT_EQ(maskUpdate(shown), maskUpdate(onDisk));
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// A printer whose device is a terminal receives the board's bytes exactly,
// whichever name opened it; one whose device is a regular file receives
// exactly the board, however long the file was.
TEST(HostDevices, NamedPrinterGetsExactlyTheBoard) {
  Workdir dir("pty-printer");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  const std::string onDisk = dir.read("a.txt");
  for (const char* name : {"LPT1:", "lpt1:BIN", "PRN"}) {
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    const termios before = pty.settings();
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", name));
    const pid_t child = launch(
        {.dir = dir.path(), .env = {{"BRINMOSS_DEVICE_LPT1", pty.path}}});
    std::string shown = readUntil(pty.master, "continue.  \x01\r\n");
    EXPECT_EQ(exitStatus(child), 0) << name;
    shown += drain(pty.master);
    EXPECT_EQ(maskUpdate(shown), maskUpdate(onDisk)) << name;
    EXPECT_TRUE(sameSettings(pty.settings(), before)) << name;
  }
  for (const char* name : {"LPT1:", "PRN"}) {
    dir.write("printer.out", std::string(onDisk.size() + 2000, 'x'));
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", name));
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                                 .env = {{"BRINMOSS_DEVICE_LPT1",
                                          (dir / "printer.out").string()}}})),
              0)
        << name;
    EXPECT_EQ(maskUpdate(dir.read("printer.out")), maskUpdate(onDisk)) << name;
  }
}

// A terminal named as the roster: raw until the run ends, also when a
// termination signal ends it.
TEST(HostDevices, TerminalRosterIsRawAndPutBackOnTermination) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    Workdir dir("pty-roster");
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    const termios before = pty.settings();
    dir.write("Brinmoss.CFG", config(pty.path, "a.ans", "a.txt"));
    const pid_t child = launch({.dir = dir.path()});
    ASSERT_TRUE(eventually([&] { return !pty.canonical(); }))
        << "the roster's terminal was not switched to raw";
    const termios raw = pty.settings();
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(raw.c_lflag & (ECHO | ISIG), 0u);
    endBySignal(child, signal);
    EXPECT_TRUE(sameSettings(pty.settings(), before)) << "signal " << signal;
  }
}

// A device name never creates a file: a missing device node is an
// unavailable device, for input and for output.
TEST(HostDevices, MissingDeviceNodeIsUnavailableAndNothingIsCreated) {
  const struct {
    const char* roster;
    const char* ansi;
  } cases[] = {
      {"roster.txt", "PRN"},
      {"roster.txt", "lpt1.ans"},
      {"roster.txt", "C:\\OUT\\AUX"},
      {"roster.txt", "LPT2:"},
      {"COM3", "a.ans"},
      {"com1:9600", "a.ans"},
  };
  for (const auto& c : cases) {
    Workdir dir("nodev");
    fs::create_directories(dir / "out");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config(c.roster, c.ansi, "a.txt"));
    const std::string missing = (dir / "dev").string();
    const int status = exitStatus(
        launch({.dir = dir.path(),
                .env = {{"BRINMOSS_DEVICE_LPT1", missing + "/lp0"},
                        {"BRINMOSS_DEVICE_LPT2", missing + "/lp1"},
                        {"BRINMOSS_DEVICE_COM1", missing + "/ttyS0"},
                        {"BRINMOSS_DEVICE_COM3", missing + "/ttyS2"},
                        {"BRINMOSS_DRIVE_C", dir.path().string()}}}));
    EXPECT_EQ(status, 68) << c.roster << " " << c.ansi;
    EXPECT_NE(dir.read("stdout").find("Device unavailable in module BRINMOSS"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(missing)) << c.roster << " " << c.ansi;
    EXPECT_FALSE(dir.exists("a.txt"));
  }
}

// A file-size limit (ulimit -f): a board that passes it is a full disk; a
// transcript that passes it is cut short and the run goes on.
TEST(Limits, FileSizeLimitIsDiskFullOnABoardAndQuietOnTheConsole) {
  const auto limitTo = [](rlim_t bytes) {
    return [bytes] {
      const rlimit limit{bytes, bytes};
      return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
  };
  {
    Workdir dir("fsize-board");
    std::string roster;
    for (int k = 0; k < 100; ++k) roster += "100\r\nPlayer\r\n";
    dir.write("roster.txt", roster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child =
        launch({.dir = dir.path(), .out = out[1], .prepare = limitTo(1024)});
    close(out[1]);
    const std::string transcript = readUntil(out[0], "\r\nDisk full in module");
    EXPECT_EQ(exitStatus(child), 61);
    close(out[0]);
    EXPECT_NE(transcript.find("Deleting Old ANSI Scoreboard"),
              std::string::npos);
    EXPECT_EQ(fs::file_size(dir / "a.ans"), 1024u);
  }
  {
    Workdir dir("fsize-console");
    std::string roster;
    for (int k = 0; k < 12; ++k) roster += "1\r\nP\r\n";
    dir.write("roster.txt", roster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .prepare = limitTo(1024)})),
              0);
    EXPECT_EQ(fs::file_size(dir / "stdout"), 1024u);
    EXPECT_NE(dir.read("a.txt").find("# 12 P with a score of 1\r\n"),
              std::string::npos);
  }
}

TEST(Drives, DriveMappedToAMissingDirectoryIsUnavailable) {
  for (const char* name :
       {"Q:\\ROSTER.TXT", "q:roster.txt", "Q:\\NO\\SUCH\\X", "Q:"}) {
    Workdir dir("nodrive");
    dir.write("Brinmoss.CFG", config(name, "a.ans", "a.txt"));
    EXPECT_EQ(
        exitStatus(launch({.dir = dir.path(),
                           .env = {{"BRINMOSS_DRIVE_Q", "/no/such/dir"}}})),
        68)
        << name;
  }
}

// The 129-byte limit counts what DOS would have seen, not the POSIX
// working directory; ".." still climbs the real tree.
TEST(Drives, RunsFromADeepDirectory) {
  Workdir top("deep");
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') +
                           "/" + std::string(60, 'f');
  const fs::path door = top / deep;
  fs::create_directories(door / "data");
  ASSERT_GE(door.string().size(), 117u);
  std::ofstream(door / "data" / "ROSTER.TXT", std::ios::binary) << kRoster;
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config("data\\ROSTER.TXT", "..\\a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch({.dir = door})), 0);
  EXPECT_TRUE(fs::exists(door.parent_path() / "a.ans"));

  // Inside a mapped drive the directory below its root counts as DOS held
  // it, 64 bytes at most: Brinmoss.CFG opens 180 bytes below C:\, and a
  // name counts behind C: and those 64 bytes.
  const std::string longest(62, 'r');
  std::ofstream(door / longest, std::ios::binary) << kRoster;
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config(longest, "a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door, .env = {{"BRINMOSS_DRIVE_C", top.path()}}})),
            0);
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config(longest + "r", "a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door, .env = {{"BRINMOSS_DRIVE_C", top.path()}}})),
            64);
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config("roster.txt", "a.ans", "a.txt");
  std::ofstream(door / "roster.txt", std::ios::binary) << kRoster;
  // A mapping with a longer root (here through a symbolic link) wins.
  fs::create_symlink(door, top / "door");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door,
                 .env = {{"BRINMOSS_DRIVE_C", top.path()},
                         {"BRINMOSS_DRIVE_D", (top / "door").string()}}})),
            0);
}

// Inside a drive mapping the current drive is the mapped one: "\" is its
// root, "C:name" stands behind its current directory, ".." stops at its
// root; a name beginning with "/" stays a path of the host.
TEST(Drives, InsideAMappingNamesMeanWhatTheyMeantOnThatDrive) {
  Workdir top("inside");
  const fs::path bbs = top / "srv/bbs";
  fs::create_directories(bbs / "door");
  top.write("srv/bbs/PLAYERS.DAT", kRoster);
  top.write("srv/PLAYERS.DAT", "10\r\nWrong\r\n");
  top.write("PLAYERS.DAT", "10\r\nWrong\r\n");
  const auto run = [&](const std::string& roster, const std::string& ansi,
                       const std::string& plain) {
    top.write("srv/bbs/door/Brinmoss.CFG", config(roster, ansi, plain));
    return exitStatus(launch(
        {.dir = bbs / "door", .env = {{"BRINMOSS_DRIVE_C", bbs.string()}}}));
  };
  EXPECT_EQ(run("\\PLAYERS.DAT", "C:A.ANS", "..\\B.TXT"), 0);
  EXPECT_NE(top.read("srv/bbs/door/A.ANS").find("Alice"), std::string::npos);
  EXPECT_NE(top.read("srv/bbs/B.TXT").find("Alice"), std::string::npos);
  EXPECT_FALSE(top.exists("srv/bbs/A.ANS"));
  EXPECT_EQ(run("C:..\\PLAYERS.DAT", "c:\\door\\c.ans", "C:\\D.TXT"), 0);
  EXPECT_TRUE(top.exists("srv/bbs/door/c.ans"));
  EXPECT_TRUE(top.exists("srv/bbs/D.TXT"));
  // Above C:\ there is nothing to climb to.
  EXPECT_EQ(run("..\\..\\PLAYERS.DAT", "a.ans", "a.txt"), 64);
  EXPECT_EQ(run("\\..\\PLAYERS.DAT", "a.ans", "a.txt"), 64);
  EXPECT_NE(top.read("srv/bbs/door/stdout").find("Bad file name in module"),
            std::string::npos);
  // Another mapped drive: behind its root.
  fs::create_directories(top / "other");
  top.write("srv/bbs/door/Brinmoss.CFG",
            config("\\PLAYERS.DAT", "D:F.ANS", "d:\\F.TXT"));
  EXPECT_EQ(exitStatus(launch(
                {.dir = bbs / "door",
                 .env = {{"BRINMOSS_DRIVE_C", bbs.string()},
                         {"BRINMOSS_DRIVE_D", (top / "other").string()}}})),
            0);
  EXPECT_TRUE(top.exists("other/F.ANS"));
  EXPECT_TRUE(top.exists("other/F.TXT"));
  // The sysop's own absolute path, climbing the real tree.
  const std::string absolute = (bbs / "door/../PLAYERS.DAT").string();
  EXPECT_EQ(run(absolute, (top / "e.ans").string(), "e.txt"), 0);
  EXPECT_TRUE(top.exists("e.ans"));
  EXPECT_NE(top.read("srv/bbs/door/e.txt").find("Alice"), std::string::npos);
}

// A filter that makes one system call fail with `error`: every call, or
// only those whose argument `arg` has `value` in the bits of `mask`.
struct SyscallFault {
  long number;
  int error;
  int arg = -1;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
};

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

bool installFault(const SyscallFault& fault) {
  if (kAuditArch == 0) return false;
  const auto arg = [](int i) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                      static_cast<std::size_t>(i) * 8);
  };
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
               static_cast<std::uint32_t>(fault.number), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (fault.arg >= 0) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(fault.arg)));
    program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, fault.mask));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fault.value, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  program.push_back(BPF_STMT(
      BPF_RET | BPF_K,
      SECCOMP_RET_ERRNO |
          (static_cast<std::uint32_t>(fault.error) & SECCOMP_RET_DATA)));
  const sock_fprog filter{static_cast<unsigned short>(program.size()),
                          program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Host errors that the machine cannot make on demand, injected at the
// system call: each is the failure that the DOS tool gave for the device
// condition it stands for.
TEST(HostErrors, InjectedAtTheSystemCall) {
  const struct {
    const char* what;
    SyscallFault fault;
    int status;
  } cases[] = {
      {"no medium at a board's open",
       {SYS_openat, ENOMEDIUM, 2, O_ACCMODE, O_WRONLY},
       71},
      {"wrong medium type at a board's open",
       {SYS_openat, EMEDIUMTYPE, 2, O_ACCMODE, O_WRONLY},
       72},
      {"read-only file system at a board's open",
       {SYS_openat, EROFS, 2, O_ACCMODE, O_WRONLY},
       70},
      {"I/O error while cutting a board", {SYS_ftruncate, EIO}, 57},
      {"I/O error while seeking to a board's end",
       {SYS_lseek, EIO, 2, 0xFFFFFFFFu, SEEK_END},
       57},
      // The channel reads 512 bytes at a time; the loader never does.
      {"I/O error while reading", {SYS_read, EIO, 2, 0xFFFFFFFFu, 512}, 57},
  };
  for (const auto& c : cases) {
    Workdir dir("seccomp");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    const pid_t child = launch(
        {.dir = dir.path(), .prepare = [&] { return installFault(c.fault); }});
    const int status = exitStatus(child);
    if (status == kNotAllowed)
      GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_EQ(status, c.status) << c.what << "\n" << dir.read("stdout");
  }
}

// A file system that keeps no locks (flock fails with ENOLCK, EOPNOTSUPP
// or EINVAL) gets its boards written unlocked; any other failure of the
// lock is the run's failure, and the plain board is never reached.
TEST(Locks, FileSystemWithoutLocksIsWrittenUnlocked) {
  const struct {
    const char* what;
    int error;
    int status;
    const char* message;
  } cases[] = {
      {"no locks", ENOLCK, 0, nullptr},
      {"locks not supported", EOPNOTSUPP, 0, nullptr},
      {"locks not for this file", EINVAL, 0, nullptr},
      {"an I/O error", EIO, 57, "Device I/O error"},
      {"no memory for the lock", ENOMEM, 75, "Path/File access error"},
  };
  Workdir whole("unlocked-whole");
  whole.write("roster.txt", kRoster);
  whole.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = whole.path()})), 0);
  for (const auto& c : cases) {
    Workdir dir("unlocked");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    const pid_t child = launch({.dir = dir.path(), .prepare = [&] {
                                  return installFault({SYS_flock, c.error});
                                }});
    const int status = exitStatus(child);
    if (status == kNotAllowed)
      GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_EQ(status, c.status) << c.what << "\n" << dir.read("stdout");
    if (c.message == nullptr) {
      EXPECT_EQ(dir.read("stdout"), whole.read("stdout")) << c.what;
      EXPECT_EQ(maskUpdate(dir.read("a.ans")), maskUpdate(whole.read("a.ans")))
          << c.what;
      EXPECT_EQ(maskUpdate(dir.read("a.txt")), maskUpdate(whole.read("a.txt")))
          << c.what;
    } else {
      EXPECT_NE(dir.read("stdout").find("Deleting Old ANSI Scoreboard\r\n\r\n" +
                                        std::string(c.message) +
                                        " in module BRINMOSS"),
                std::string::npos)
          << c.what << "\n"
          << dir.read("stdout");
      EXPECT_FALSE(dir.exists("a.txt")) << c.what;
    }
    EXPECT_EQ(dir.errors(), "") << c.what;
  }
}

// Runs `body` in a child process with a private mount namespace and a
// tmpfs of `options` mounted on `dir`; the machine's own mounts are never
// touched. False when the machine does not allow it.
bool inPrivateTmpfs(const fs::path& dir, const std::string& options) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(Media, ReadOnlyAndFullFileSystems) {
  Workdir dir("media");
  dir.write("roster.txt", kRoster);
  fs::create_directories(dir / "mnt");
  const fs::path mnt = dir / "mnt";
  {
    // A read-only medium: the board is on a write-protected disk.
    dir.write("Brinmoss.CFG", config("roster.txt", "mnt/a.ans", "a.txt"));
    const int status =
        exitStatus(launch({.dir = dir.path(), .prepare = [&] {
                             return inPrivateTmpfs(mnt, "size=64k") &&
                                    mount(nullptr, mnt.c_str(), nullptr,
                                          MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                           }}));
    if (status == kNotAllowed)
      GTEST_SKIP() << "private mount namespaces are not allowed here";
    EXPECT_EQ(status, 70) << dir.read("stdout");
    EXPECT_NE(dir.read("stdout").find("Permission denied in module"),
              std::string::npos);
  }
  {
    // A full disk: a tmpfs of 4 KiB cannot take a board of 100 players.
    std::string roster;
    for (int k = 0; k < 100; ++k)
      roster += "100\r\nPlayer with a long name " + std::to_string(k) + "\r\n";
    dir.write("roster.txt", roster);
    const int status =
        exitStatus(launch({.dir = dir.path(), .prepare = [&] {
                             return inPrivateTmpfs(mnt, "size=4k");
                           }}));
    EXPECT_EQ(status, 61) << dir.read("stdout");
    EXPECT_NE(dir.read("stdout").find("Disk full in module"),
              std::string::npos);
  }
}

// A board the run may not write: a read-only file for a user without the
// right, and an immutable file (inside a private tmpfs, so that nothing
// outlives the test).
TEST(Media, ReadOnlyAndImmutableBoardsAreAccessErrors) {
  Workdir dir("access");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
  dir.write("ro.ans", "keep");
  fs::permissions(dir / "ro.ans", fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  const int readOnly =
      exitStatus(launch({.dir = dir.path(), .prepare = [] {
                           // Root may write any file: run as nobody.
                           return geteuid() != 0 ||
                                  (setgid(65534) == 0 && setuid(65534) == 0);
                         }}));
  EXPECT_EQ(readOnly, 75) << dir.read("stdout");
  EXPECT_EQ(dir.read("ro.ans"), "keep");
  EXPECT_FALSE(dir.exists("a.txt"));

  fs::create_directories(dir / "mnt");
  dir.write("Brinmoss.CFG", config("roster.txt", "mnt/i.ans", "a.txt"));
  const fs::path board = dir / "mnt/i.ans";
  const int immutable = exitStatus(
      launch({.dir = dir.path(), .prepare = [&] {
                if (!inPrivateTmpfs(dir / "mnt", "size=64k")) return false;
                std::ofstream(board) << "immutable";
                const int fd = open(board.c_str(), O_RDONLY);
                int flags = FS_IMMUTABLE_FL;
                return fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
              }}));
  if (immutable == kNotAllowed)
    GTEST_SKIP() << "immutable files in a private tmpfs are not allowed here";
  EXPECT_EQ(immutable, 75) << dir.read("stdout");
}

// Options that do not run the job touch no file; an unknown option is one
// line on standard error.
TEST(Options, HelpVersionAndUnknownOptionsOpenNoFile) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // what standard output begins with
    bool error;       // one line on standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"-h"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"/?"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"--version"}, 0, "brinmoss " BRINMOSS_VERSION "\nCopyright", false},
      {{"--verbose", "--help"}, 0, "Usage: brinmoss", false},
      {{"--frobnicate"}, 2, "", true},
      {{"-x", "--help"}, 2, "", true},
      {{"-"}, 2, "", true},
  };
  for (const auto& c : cases) {
    Workdir dir("options");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    dir.write("a.txt", "old board");
    const auto before = dir.tree();
    const int status = exitStatus(launch({.dir = dir.path(), .args = c.args}));
    const std::string label = c.args.front();
    EXPECT_EQ(status, c.status) << label;
    // The test's own record of standard output is the only new file.
    auto after = dir.tree();
    const std::string out = after["stdout"];
    after.erase("stdout");
    EXPECT_EQ(after, before) << label;
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << label;
    const std::string errors = dir.errors();
    if (c.error) {
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      EXPECT_NE(errors.find("'brinmoss --help'"), std::string::npos);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(errors, "") << label;
    }
  }
  Workdir dir("version");
  exitStatus(launch({.dir = dir.path(), .args = {"--version"}}));
  EXPECT_NE(dir.read("stdout").find("\nLicense MIT"), std::string::npos);
}

// --help and --version into an output that takes nothing fail as GNU
// programs do: the reason on standard error, status 1.
TEST(Options, HelpAndVersionIntoAFullOrClosedOutput) {
  const struct {
    const char* what;
    const char* reason;
  } outputs[] = {
      {"full", "No space left on device"},
      {"closed", "Bad file descriptor"},
      {"without reader", "Broken pipe"},
  };
  for (const auto& output : outputs) {
    for (const char* option : {"--help", "--version"}) {
      Workdir dir("help-out");
      const std::string what = std::string(option) + " " + output.what;
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      close(ends[0]);  // a reader gone before the first byte
      const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      const bool closed = std::string(output.what) == "closed";
      const int out = std::string(output.what) == "full" ? full : ends[1];
      const pid_t child = launch({.dir = dir.path(),
                                  .args = {option},
                                  .out = out,
                                  .prepare = [closed] {
                                    if (closed) close(1);
                                    return true;
                                  }});
      close(ends[1]);
      close(full);
      EXPECT_EQ(exitStatus(child), 1) << what;
      EXPECT_EQ(dir.errors(),
                std::string("brinmoss: write error: ") + output.reason + "\n")
          << what;
    }
  }
}

// --verbose and ignored arguments change no byte of standard output or of
// the boards; --verbose names each file step, and beside a failure the
// host's reason, on standard error. A run without options writes nothing
// there.
TEST(Options, VerboseWritesOnlyToStandardError) {
  Workdir dir("verbose");
  dir.write("Brinmoss.CFG", config("ROSTER.TXT", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  EXPECT_EQ(dir.errors(), "");
  const std::string out = dir.read("stdout");
  const std::string ansi = maskUpdate(dir.read("a.ans"));
  const std::string plain = maskUpdate(dir.read("a.txt"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"},
                                               {"--verbose", "--no-wait"},
                                               {"event.dat"}}) {
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = args})), 0);
    EXPECT_EQ(dir.read("stdout"), out) << args.front();
    EXPECT_EQ(maskUpdate(dir.read("a.ans")), ansi) << args.front();
    EXPECT_EQ(maskUpdate(dir.read("a.txt")), plain) << args.front();
  }
  EXPECT_EQ(dir.errors(), "");  // an argument that is no option is ignored
  exitStatus(launch({.dir = dir.path(), .args = {"-v"}}));
  const std::string real = fs::canonical(dir.path()).string();
  EXPECT_EQ(dir.errors(), "brinmoss: reading 'Brinmoss.CFG' as " + real +
                              "/Brinmoss.CFG\n"
                              "brinmoss: reading 'ROSTER.TXT' as " +
                              real +
                              "/roster.txt\n"
                              "brinmoss: writing 'a.ans' as " +
                              real +
                              "/a.ans\n"
                              "brinmoss: writing 'a.txt' as " +
                              real + "/a.txt\n");

  dir.write("Brinmoss.CFG", config("missing.txt", "a.ans", "a.txt"));
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 53);
  EXPECT_EQ(dir.errors(), "");
  const std::string failed = dir.read("stdout");
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = {"--verbose"}})), 53);
  EXPECT_EQ(dir.read("stdout"), failed);
  EXPECT_NE(
      dir.errors().find("brinmoss: File not found: 'missing.txt' as " + real +
                        "/missing.txt: No such file or directory\n"),
      std::string::npos)
      << dir.errors();
}

// With --verbose on the journal's stream (JOURNAL_STREAM names standard
// error's device and inode), the failure line and its hints carry the
// error priority <3> and the other lines <6>; on any other stream no line
// carries a prefix.
TEST(Options, VerboseOnTheJournalCarriesPriorities) {
  Workdir dir("journal");
  dir.write("Brinmoss.CFG", config("missing.txt", "a.ans", "a.txt"));
  const auto journal = [](bool isStderr) {
    return [isStderr] {
      struct stat info;
      if (fstat(isStderr ? 2 : 1, &info) != 0) return false;
      const std::string stream =
          std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
      return setenv("JOURNAL_STREAM", stream.c_str(), 1) == 0;
    };
  };
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .args = {"--verbose"},
                               .prepare = journal(true)})),
            53);
  const std::string lines = dir.errors();
  EXPECT_EQ(lines.rfind("<6>brinmoss: reading 'Brinmoss.CFG' as ", 0), 0)
      << lines;
  EXPECT_NE(lines.find("\n<6>brinmoss: reading 'missing.txt' as "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\n<3>brinmoss: File not found: 'missing.txt' as "),
            std::string::npos)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;

  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .args = {"--verbose"},
                               .prepare = journal(false)})),
            53);
  EXPECT_EQ(dir.errors().rfind("brinmoss: reading 'Brinmoss.CFG' as ", 0), 0)
      << dir.errors();
  EXPECT_EQ(dir.errors().find('<'), std::string::npos) << dir.errors();
}

// Beside the failure line, --verbose explains the usual mistakes; the
// failure line names the file as configured even where no host path was
// tried. Standard output and the boards are those of a run without it.
TEST(Options, VerboseExplainsTheUsualMistakes) {
  const struct {
    const char* label;
    std::string config;
    std::string roster;
    int status;
    std::string line;  // a whole line that standard error holds
  } cases[] = {
      {"LF-only configuration", "roster.txt\na.ans\na.txt\nYes\n", kRoster, 62,
       "brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF line ends "
       "only: unix2dos "},
      {"LF-only roster", config("roster.txt", "a.ans", "a.txt"),
       "10\nAlice\n20\nBob\n", 62,
       "brinmoss: 'roster.txt': lines end at CR; this file has LF line ends "
       "only: unix2dos "},
      {"trailing spaces", config("roster.txt  ", "a.ans", "a.txt"), kRoster, 53,
       "brinmoss: 'roster.txt  ': the name ends in 2 spaces, which are part "
       "of the name\n"},
      {"no drive variable", config("C:\\BBS\\ROSTER.TXT", "a.ans", "a.txt"),
       kRoster, 68, "brinmoss: Device unavailable: 'C:\\BBS\\ROSTER.TXT': "},
      {"a device that is not there", config("roster.txt", "PIPE:", "a.txt"),
       kRoster, 68, "brinmoss: Device unavailable: 'PIPE:'\n"},
  };
  for (const auto& c : cases) {
    Workdir dir("mistakes");
    dir.write("Brinmoss.CFG", c.config);
    dir.write("roster.txt", c.roster);
    dir.write("a.ans", "old colour board");
    const auto noDrive = [] { return unsetenv("BRINMOSS_DRIVE_C") == 0; };
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .prepare = noDrive})),
              c.status)
        << c.label;
    const auto plain = dir.tree();
    EXPECT_EQ(
        exitStatus(launch(
            {.dir = dir.path(), .args = {"--verbose"}, .prepare = noDrive})),
        c.status)
        << c.label;
    EXPECT_EQ(dir.tree(), plain) << c.label;
    const std::string lines = "\n" + dir.errors();
    EXPECT_NE(lines.find("\n" + c.line), std::string::npos) << c.label << ":\n"
                                                            << lines;
  }
}

// A working directory that is gone has no host path: the failure line
// names the configuration and gives the host's reason.
TEST(Options, VerboseWithoutAWorkingDirectory) {
  Workdir dir("gone");
  fs::create_directories(dir / "door");
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const fs::path door = dir / "door";
  EXPECT_EQ(
      exitStatus(launch({.dir = door,
                         .args = {"--verbose"},
                         .out = out,
                         .prepare = [&] { return rmdir(door.c_str()) == 0; }})),
      68);
  close(out);
  std::ifstream in(door.string() + ".stderr", std::ios::binary);
  const std::string lines(std::istreambuf_iterator<char>(in), {});
  fs::remove(door.string() + ".stderr");
  EXPECT_EQ(lines.rfind("brinmoss: Device unavailable: 'Brinmoss.CFG': ", 0), 0)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// A board that exists but this user may not write: --verbose names its
// owner. Root may write any file, so root runs the program as nobody.
TEST(Options, VerboseNamesTheOwnerOfABoardItMayNotWrite) {
  Workdir dir("owner");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
  dir.write("ro.ans", "keep");
  fs::permissions(dir / "ro.ans", fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  struct stat info;
  ASSERT_EQ(stat((dir / "ro.ans").c_str(), &info), 0);
  const passwd* owner = getpwuid(info.st_uid);
  ASSERT_NE(owner, nullptr);
  const std::string name = owner->pw_name;
  const int status = exitStatus(launch(
      {.dir = dir.path(), .args = {"--verbose"}, .prepare = [] {
         return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
       }}));
  if (status == kNotAllowed) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_EQ(status, 75) << dir.read("stdout");
  EXPECT_NE(dir.errors().find("\nbrinmoss: 'ro.ans': the file exists and "
                              "this user may not write it; its owner is " +
                              name + "\n"),
            std::string::npos)
      << dir.errors();
  EXPECT_EQ(dir.read("ro.ans"), "keep");
}

// The hints of --verbose name what the real host says of a file, and the
// command each gives mends it. The run is this user's own; root runs it
// as nobody, with the tree made nobody's, so that rights count.
TEST(Options, VerboseHintsMendTheirMistakes) {
  const bool root = geteuid() == 0;
  const passwd* account = getpwuid(root ? 65534 : geteuid());
  ASSERT_NE(account, nullptr);
  const std::string runner = account->pw_name;
  const auto asRunner = [root] {
    return !root || (setgid(65534) == 0 && setuid(65534) == 0);
  };
  const auto own = [root](const fs::path& path) {
    return !root || chown(path.c_str(), 65534, 65534) == 0;
  };
  const auto run = [&](const Workdir& dir) {
    return exitStatus(launch(
        {.dir = dir.path(), .args = {"--verbose"}, .prepare = asRunner}));
  };
  const auto shell = [&](const std::string& command) {
    const pid_t child = fork();
    if (child == 0) {
      if (!asRunner()) _exit(kNotAllowed);
      execl("/bin/sh", "sh", "-c", command.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return exitStatus(child);
  };
  // What follows `before` on its line of standard error.
  const auto after = [](const std::string& errors, const std::string& before) {
    const std::size_t at = errors.find(before);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + before.size();
    return errors.substr(start, errors.find('\n', start) - start);
  };
  {
    Workdir dir("mixed");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", "10\r\nAlice\r\n300\nPlayer 300\n");
    for (const char* name : {"", "Brinmoss.CFG", "roster.txt"})
      ASSERT_TRUE(own(dir / name));
    const int status = run(dir);
    if (status == kNotAllowed) GTEST_SKIP() << "cannot run as nobody here";
    EXPECT_EQ(status, 62);
    const std::string path = (dir / "roster.txt").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'roster.txt' as " + path +
                                ": record 2, line 3: a score with no name "
                                "line after it: the file ends; line 3 ends "
                                "in LF alone; the lines before it end in CR "
                                "LF\n"),
              std::string::npos)
        << dir.errors();
    // The hint's sed line, as given, makes a roster the run reads whole.
    const std::string sed =
        after(dir.errors(), "(Debian's dos2unix package) or ");
    ASSERT_EQ(sed.rfind("sed -i 's/\\r*$/\\r/' " + path, 0), 0) << dir.errors();
    ASSERT_EQ(shell(sed.substr(0, sed.find(" ends every line"))), 0);
    EXPECT_EQ(dir.read("roster.txt"), "10\r\nAlice\r\n300\r\nPlayer 300\r\n");
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
  {
    Workdir dir("own-read-only");
    dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    dir.write("ro.ans", "keep");
    for (const char* name : {"", "Brinmoss.CFG", "roster.txt", "ro.ans"})
      ASSERT_TRUE(own(dir / name));
    ASSERT_EQ(chmod((dir / "ro.ans").c_str(), 0444), 0);
    EXPECT_EQ(run(dir), 75);
    const std::string path = (dir / "ro.ans").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'ro.ans': the file is this "
                                "user's own and read-only (mode 0444): "
                                "chmod u+w " +
                                path + "\n"),
              std::string::npos)
        << dir.errors();
    ASSERT_EQ(shell("chmod u+w " + path), 0);
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
  if (!root) return;  // another owner needs root to make
  {
    Workdir dir("not-ours");
    dir.write("Brinmoss.CFG", config("roster.txt", "shut/a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    fs::create_directories(dir / "shut");
    for (const char* name : {"", "Brinmoss.CFG"}) ASSERT_TRUE(own(dir / name));
    ASSERT_EQ(chmod((dir / "roster.txt").c_str(), 0600), 0);
    EXPECT_EQ(run(dir), 75);
    EXPECT_NE(
        dir.errors().find("\nbrinmoss: 'roster.txt': this user (" + runner +
                          ") may not read the file; its owner is root "
                          "and its mode 0600\n"),
        std::string::npos)
        << dir.errors();
    ASSERT_TRUE(own(dir / "roster.txt"));
    EXPECT_EQ(run(dir), 75);
    const std::string folder = (dir / "shut").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'shut/a.ans': this user (" +
                                runner + ") may not make files in the folder " +
                                folder + "; its owner is root: chown " +
                                runner + " " + folder + ", as root\n"),
              std::string::npos)
        << dir.errors();
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);  // the hint, as root
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
}

// --no-wait: no pause after a failure, even at a terminal.
TEST(Options, NoWaitNeverPauses) {
  Workdir dir("no-wait");  // no Brinmoss.CFG
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const pid_t child = launch({.dir = dir.path(),
                              .args = {"--no-wait"},
                              .in = pty.slave,
                              .out = pty.slave});
  EXPECT_EQ(exitStatus(child), 53);
  const std::string shown = drain(pty.master);
  EXPECT_NE(shown.find("File not found in module"), std::string::npos);
  EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
}

TEST(Signals, InterruptAndQuitAreIgnoredDuringARun) {
  Workdir dir("signals");
  dir.write("Brinmoss.CFG", config("roster.fifo", "a.ans", "a.txt"));
  ASSERT_EQ(mkfifo((dir / "roster.fifo").c_str(), 0600), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = launch({.dir = dir.path(), .out = out[1]});
  close(out[1]);
  // The run has started (signals are ignored from its start) and waits at
  // the roster, which has no writer yet.
  const std::string before = readUntil(out[0], "Reading in Players\r\n");
  ASSERT_NE(before.find("Reading in Players"), std::string::npos);
  kill(child, SIGINT);
  kill(child, SIGQUIT);
  int fifo = -1;
  ASSERT_TRUE(eventually([&] {
    fifo = open((dir / "roster.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    return fifo >= 0;
  })) << "the run never opened its roster";
  ASSERT_EQ(write(fifo, kRoster.data(), kRoster.size()),
            static_cast<ssize_t>(kRoster.size()));
  close(fifo);
  readUntil(out[0], "That's All Folks!");
  EXPECT_EQ(exitStatus(child), 0);
  close(out[0]);
  EXPECT_NE(dir.read("a.txt").find("# 2 Bob with a score of 20"),
            std::string::npos);
}

TEST(StandardOutput, ClosedOrWithoutReaderStillWritesTheBoards) {
  for (const bool closed : {true, false}) {
    Workdir dir(closed ? "closed" : "nopipe");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (closed) {
        close(1);
      } else {
        dup2(pipeEnds[1], 1);
      }
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execl(BRINMOSS_BINARY, "brinmoss", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[0]);  // the reader goes before a byte is written
    close(pipeEnds[1]);
    EXPECT_EQ(exitStatus(child), 0) << closed;
    const std::string plain = dir.read("a.txt");
    EXPECT_EQ(plain.substr(0, 23), "\r\nTarnhold Scoreboard\r\n") << closed;
    EXPECT_EQ(plain.find("Writing"), std::string::npos)
        << "transcript inside the board";
    EXPECT_EQ(dir.read("a.ans").find("Writing"), std::string::npos);
  }
}

// Sanitizers and valgrind reserve memory and open descriptors of their
// own, so limits taken from the program's own needs say nothing under them.
bool underMemoryTool() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

// The virtual size of a process, in bytes, or 0.
rlim_t virtualSize(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0)
      return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

// Writes `bytes` into `fd` (non-blocking) until they are all taken, the
// reader has gone, or the deadline passed.
void feed(int fd, const std::string& bytes) {
  const auto deadline = Clock::now() + kDeadline;
  std::size_t done = 0;
  while (done < bytes.size() && Clock::now() < deadline) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    if ((ready.revents & (POLLERR | POLLHUP)) != 0) return;
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The address space is limited to what the process holds while it waits at
// its roster, and the roster's table then grows past it: empty records take
// no room in the text store, so only the table asks for memory.
TEST(Limits, MemoryThatCannotGrowIsOutOfMemory) {
  if (underMemoryTool())
    GTEST_SKIP() << "under a sanitizer or valgrind the limit means nothing";
  Workdir dir("memory");
  dir.write("Brinmoss.CFG", config("roster.fifo", "a.ans", "a.txt"));
  dir.write("a.ans", "old colour board");
  ASSERT_EQ(mkfifo((dir / "roster.fifo").c_str(), 0600), 0);
  const pid_t child = launch({.dir = dir.path()});
  int fifo = -1;
  ASSERT_TRUE(eventually([&] {
    fifo = open((dir / "roster.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    return fifo >= 0;
  })) << "the run never opened its roster";
  const rlim_t size = virtualSize(child);
  ASSERT_GT(size, 0u);
  const rlimit limit{size, RLIM_INFINITY};
  ASSERT_EQ(prlimit(child, RLIMIT_AS, &limit, nullptr), 0);
  std::string roster;
  for (int k = 0; k < 30000; ++k) roster += "\r\n\r\n";
  const auto oldPipe = signal(SIGPIPE, SIG_IGN);
  feed(fifo, roster);
  signal(SIGPIPE, oldPipe);
  close(fifo);
  EXPECT_EQ(exitStatus(child), 7);
  const std::string transcript = dir.read("stdout");
  static const std::regex kEnd(
      "[^]*\r\nProcessing User #: [0-9]+ \r\n\r\nOut of memory in module "
      "BRINMOSS at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(transcript, kEnd)) << transcript.substr(
      transcript.size() > 200 ? transcript.size() - 200 : 0);
  EXPECT_EQ(dir.errors(), "");
  EXPECT_EQ(dir.read("a.ans"), "old colour board");
}

// With one free handle, which the run keeps for its one open file, the
// update row still shows the zone's time: the zone is loaded before the
// first file is opened.
TEST(Limits, OneFreeHandleStillShowsTheZonesTime) {
  if (!fs::exists("/usr/share/zoneinfo/Asia/Tokyo"))
    GTEST_SKIP() << "no zone file for Asia/Tokyo";
  if (underMemoryTool())
    GTEST_SKIP() << "a sanitizer or valgrind needs descriptors of its own";
  Workdir dir("zone");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  const time_t before = time(nullptr);
  const pid_t child =
      launch({.dir = dir.path(), .env = {{"TZ", "Asia/Tokyo"}}, .prepare = [] {
                // Standard input, output and error, and one more.
                for (int fd = 3; fd < 1024; ++fd) close(fd);
                const rlimit limit{4, 4};
                return setrlimit(RLIMIT_NOFILE, &limit) == 0;
              }});
  ASSERT_EQ(exitStatus(child), 0) << dir.read("stdout");
  const time_t after = time(nullptr);
  static const std::regex kUpdate("Updated: ([0-9-]{10} at [0-9:]{8})");
  std::smatch shown;
  const std::string plain = dir.read("a.txt");
  ASSERT_TRUE(std::regex_search(plain, shown, kUpdate)) << plain;
  // Tokyo keeps UTC+9 all year.
  bool inWindow = false;
  for (time_t t = before; t <= after + 1; ++t) {
    const time_t tokyo = t + 9 * 3600;
    tm fields{};
    gmtime_r(&tokyo, &fields);
    char expected[32];
    std::strftime(expected, sizeof expected, "%m-%d-%Y at %H:%M:%S", &fields);
    inWindow = inWindow || shown[1].str() == expected;
  }
  EXPECT_TRUE(inWindow) << shown[1].str();
}

std::string players(int count) {
  std::string roster;
  for (int k = 1; k <= count; ++k)
    roster +=
        std::to_string(k * 10) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  return roster;
}

// Two nightly events on one set of boards: the first, with 2,500 records,
// is stopped in the middle of its colour board; the second, with 100,
// starts on the same boards and must wait for the first. Each board ends
// as one run's whole board, never a mixture.
TEST(Locks, TwoRunsOnOneBoardNeverMixIt) {
  Workdir first("lock-first");
  Workdir second("lock-second");
  Workdir alone("lock-alone");
  const std::string ansi = (first / "a.ans").string();
  const std::string plain = (first / "a.txt").string();
  first.write("Brinmoss.CFG", config("roster.txt", ansi, plain));
  first.write("roster.txt", players(2500));
  second.write("Brinmoss.CFG", config("roster.txt", ansi, plain));
  second.write("roster.txt", players(100));
  // What each run writes on its own.
  std::map<std::string, std::string> whole;
  for (const auto& [roster, name] :
       {std::pair{players(2500), "first"}, std::pair{players(100), "second"}}) {
    alone.write("Brinmoss.CFG", config("roster.txt", "b.ans", "b.txt"));
    alone.write("roster.txt", roster);
    ASSERT_EQ(exitStatus(launch({.dir = alone.path()})), 0);
    whole[std::string(name) + ".ans"] = maskUpdate(alone.read("b.ans"));
    whole[std::string(name) + ".txt"] = maskUpdate(alone.read("b.txt"));
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t one = launch({.dir = first.path(), .out = out[1]});
  close(out[1]);
  std::string transcript = readUntil(out[0], "Writing ANSI User #: 1000 ");
  kill(one, SIGSTOP);
  ASSERT_NE(transcript.find("Writing ANSI User #: 1000 "), std::string::npos);
  const pid_t two = launch({.dir = second.path()});
  // The second run has come to the colour board and waits there.
  EXPECT_TRUE(eventually([&] {
    return second.read("stdout").find("Deleting Old ANSI Scoreboard") !=
           std::string::npos;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(one, SIGCONT);
  readUntil(out[0], "That's All Folks!", transcript);
  close(out[0]);
  EXPECT_EQ(exitStatus(one), 0);
  EXPECT_EQ(exitStatus(two), 0) << second.read("stdout");
  for (const char* board : {"a.ans", "a.txt"}) {
    const std::string bytes = maskUpdate(first.read(board));
    const std::string kind = std::string(board).substr(2);
    EXPECT_TRUE(bytes == whole["first." + kind] ||
                bytes == whole["second." + kind])
        << board << " is no run's whole board ("
        << std::count(bytes.begin(), bytes.end(), '\0') << " NUL bytes)";
  }
}

// The shipped waits, in full: each takes 30 seconds, so the FullWait
// tests run apart from the test preset (the ctest label full-wait, which
// CI runs). The same limits are proved with short waits by
// PosixRun.BoardLockedByAnotherRunIsPermissionDenied and
// PosixRun.TerminalBoardThatTakesNothingTimesOut.

// A board that another holder keeps locked for longer than the run waits
// (30 seconds; here the quick build's 1) ends the run with "Permission
// denied".
TEST(Locks, BoardLockedForLongerThanTheWaitIsPermissionDenied) {
  Workdir dir("lock-held");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  dir.write("a.ans", "old colour board");
  const int held = open((dir / "a.ans").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto start = Clock::now();
  const pid_t child = launch({.dir = dir.path(),
                              .env = {{"BRINMOSS_TEST_LOCK_WAIT_MS", "1000"}},
                              .binary = BRINMOSS_QUICK_BINARY});
  const Ended ended = waitFor(child);
  const auto waited = Clock::now() - start;
  close(held);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 70);
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_NE(dir.read("stdout").find("Deleting Old ANSI Scoreboard\r\n\r\n"
                                    "Permission denied in module BRINMOSS"),
            std::string::npos)
      << dir.read("stdout");
  EXPECT_EQ(dir.read("a.ans"), "old colour board");
  EXPECT_EQ(dir.errors(), "");
}

// A run started with standard input closed: the first file the run opens
// would get descriptor 0; the run is the run it would have been.
TEST(StandardInput, ClosedStandardInputChangesNothing) {
  Workdir dir("stdin-closed");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  const std::string transcript = dir.read("stdout");
  const std::string ansi = maskUpdate(dir.read("a.ans"));
  const std::string plain = maskUpdate(dir.read("a.txt"));
  fs::remove(dir / "a.ans");
  fs::remove(dir / "a.txt");
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .prepare =
                                   [] {
                                     close(0);
                                     return true;
                                   }})),
            0);
  EXPECT_EQ(dir.read("stdout"), transcript);
  EXPECT_EQ(maskUpdate(dir.read("a.ans")), ansi);
  EXPECT_EQ(maskUpdate(dir.read("a.txt")), plain);
  EXPECT_EQ(dir.errors(), "");
}

// A roster that is a UNIX socket cannot be opened (ENXIO): the device is
// not available.
TEST(HostDevices, SocketAsRosterIsDeviceUnavailable) {
  Workdir dir("socket");
  dir.write("Brinmoss.CFG", config("roster.sock", "a.ans", "a.txt"));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir / "roster.sock").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address),
                 sizeof address),
            0);
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 68);
  close(listener);
  EXPECT_NE(dir.read("stdout").find("Reading in Players\r\n\r\nDevice "
                                    "unavailable in module BRINMOSS"),
            std::string::npos)
      << dir.read("stdout");
  EXPECT_FALSE(dir.exists("a.ans"));
}

// Every signal that ends the process puts the terminal back first, at the
// pause and on a terminal roster, the ones that dump core included; one
// ignored when the run started stays ignored.
TEST(Signals, EveryEndingSignalPutsTheTerminalBack) {
  std::vector<int> signals = {SIGUSR1, SIGUSR2,  SIGALRM,   SIGPWR,  SIGVTALRM,
                              SIGPROF, SIGIO,    SIGSTKFLT, SIGXCPU, SIGSYS,
                              SIGTRAP, SIGABRT,  SIGSEGV,   SIGBUS,  SIGFPE,
                              SIGILL,  SIGRTMIN, SIGRTMAX};
  // No core file is left anywhere, and a sanitizer's runtime leaves the
  // fault signals to the program.
  const auto noCore = [] {
    const rlimit none{0, 0};
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* old = std::getenv(variable);
      const std::string options =
          std::string(old != nullptr ? old : "") +
          ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
          "handle_abort=0";
      setenv(variable, options.c_str(), 1);
    }
    return setrlimit(RLIMIT_CORE, &none) == 0;
  };
  for (const bool atPause : {true, false}) {
    for (const int signal : signals) {
      Workdir dir("ending");
      Pty pty;
      BRINMOSS_NEED_PTY(pty);
      const termios before = pty.settings();
      pid_t child = -1;
      if (atPause) {  // no Brinmoss.CFG
        child = launch({.dir = dir.path(),
                        .in = pty.slave,
                        .out = pty.slave,
                        .prepare = noCore});
        readUntil(pty.master, "Hit any key to return to system");
      } else {
        dir.write("Brinmoss.CFG", config(pty.path, "a.ans", "a.txt"));
        child = launch({.dir = dir.path(), .prepare = noCore});
      }
      ASSERT_TRUE(eventually([&] { return !pty.canonical(); }))
          << "the terminal was not switched, signal " << signal;
      endBySignal(child, signal);
      EXPECT_TRUE(sameSettings(pty.settings(), before))
          << "signal " << signal << (atPause ? " at the pause" : " roster");
    }
  }
  // Ignored from the start: the pause goes on and takes its key.
  Workdir dir("ignored");
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const pid_t child = launch(
      {.dir = dir.path(), .in = pty.slave, .out = pty.slave, .prepare = [] {
         return signal(SIGUSR1, SIG_IGN) != SIG_ERR;
       }});
  readUntil(pty.master, "Hit any key to return to system");
  ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
  kill(child, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "SIGUSR1 ended the run";
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  EXPECT_EQ(exitStatus(child), 53);
}

// A terminal roster while the run is stopped (SIGTSTP) is back at its own
// settings, and raw again once the run is continued (SIGCONT).
TEST(Signals, StopAndContinueWithATerminalRoster) {
  Workdir dir("stop-roster");
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config(pty.path, "a.ans", "a.txt"));
  // A process group of its own, whose parent is outside it: never orphaned,
  // so the stop happens.
  const pid_t child =
      launch({.dir = dir.path(), .prepare = [] { return setpgid(0, 0) == 0; }});
  ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
  const termios raw = pty.settings();
  const auto inState = [&](bool stopped) {
    return eventually([&] {
      int status = 0;
      const pid_t changed =
          waitpid(child, &status, (stopped ? WUNTRACED : WCONTINUED) | WNOHANG);
      return changed == child &&
             (stopped ? WIFSTOPPED(status) : WIFCONTINUED(status));
    });
  };
  kill(child, SIGTSTP);
  ASSERT_TRUE(inState(true)) << "the run did not stop";
  EXPECT_TRUE(sameSettings(pty.settings(), before)) << "raw while stopped";
  kill(child, SIGCONT);
  ASSERT_TRUE(inState(false));
  EXPECT_TRUE(eventually([&] { return sameSettings(pty.settings(), raw); }))
      << "not raw once continued";
  endBySignal(child, SIGTERM);
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// A tmux server of its own, on a socket of its own, killed at the end.
class Tmux {
 public:
  Tmux() : socket_("bm-e2e-" + std::to_string(getpid())) {}
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  // A tmux command's output; every command ends within 10 seconds.
  std::string run(const std::string& arguments) const {
    const std::string command = "env -u TMUX timeout 10 tmux -L " + socket_ +
                                " -f /dev/null " + arguments + " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
    return out;
  }
  std::string screen() const { return run("capture-pane -p -t bm"); }
  void type(const std::string& keys) const {
    run("send-keys -t bm -l '" + keys + "'");
  }
  void enter() const { run("send-keys -t bm Enter"); }

 private:
  std::string socket_;
};

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
         0;
}

char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size()
             ? '\0'
             : stat[close + 2];
}

// SIGTSTP at the pause under a job-control shell, and SIGTTIN and SIGTTOU
// sent to it in the foreground, which stop it as SIGTSTP does: while the
// run is stopped the terminal is the shell's (cooked, echoing; under dash,
// which leaves a stopped job's settings alone, a raw terminal would keep
// the shell from reading fg), and after fg the pause reads one key raw
// again, without echo and without Enter; continued in the background (bg),
// where its read stops it with SIGTTIN, it leaves the terminal alone. dash
// leaves a stopped job's settings as they are; bash puts its own back (without
// line editing, so that its own are cooked too).
TEST(Signals, StopAtThePauseGivesTheTerminalBackAndContinuesRaw) {
  for (const char* needed : {"tmux", "dash", "bash"}) {
    if (!onPath(needed)) GTEST_SKIP() << needed << " is not installed";
  }
  const struct {
    const char* shell;
    const char* command;
  } shells[] = {{"dash", "dash -i"},
                {"bash", "bash --norc --noprofile --noediting -i"}};
  for (const auto& shell : shells) {
    for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
      SCOPED_TRACE(std::string(shell.shell) + ", " + strsignal(signal));
      Workdir dir(std::string("tstp-") + shell.shell);  // no Brinmoss.CFG
      Tmux tmux;
      tmux.run(std::string("new-session -d -s bm -x 100 -y 30 "
                           "'env ENV= HISTFILE= PS1=\"$ \" ") +
               shell.command + "'");
      const std::string tty =
          tmux.run("display-message -p -t bm '#{pane_tty}'");
      const int pane = open(tty.substr(0, tty.find('\n')).c_str(),
                            O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(pane, 0) << "no pane terminal: " << tty;
      const auto settings = [&] {
        termios now{};
        tcgetattr(pane, &now);
        return now;
      };
      const auto cooked = [&] {
        const termios now = settings();
        return (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
      };
      const auto raw = [&] {
        const termios now = settings();
        return (now.c_lflag & (ICANON | ECHO)) == 0 &&
               (now.c_oflag & OPOST) == 0;
      };
      ASSERT_TRUE(eventually([&] {
        return tmux.screen().find('$') != std::string::npos;
      })) << "the shell did not start";
      dir.write("go",
                std::string("echo $$ >pid\nexec ") + BRINMOSS_BINARY + "\n");
      tmux.type("cd " + dir.path().string() + " && sh go");
      tmux.enter();
      ASSERT_TRUE(eventually([&] {
        return tmux.screen().find("Hit any key to return to system") !=
                   std::string::npos &&
               raw();
      })) << tmux.screen();
      const pid_t pid = std::stoi(dir.read("pid"));
      kill(pid, signal);
      ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }))
          << "the run did not stop";
      EXPECT_TRUE(eventually(cooked)) << "raw while stopped";
      // Continued in the background, the run leaves the terminal to the
      // shell.
      tmux.type("bg");
      tmux.enter();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(cooked()) << "switched from the background";
      tmux.type("fg");
      tmux.enter();
      ASSERT_TRUE(eventually([&] { return processState(pid) != 'T' && raw(); }))
          << "not raw after fg: state " << processState(pid) << ", lflag "
          << std::hex << settings().c_lflag << ", oflag " << settings().c_oflag
          << std::dec << "\n"
          << tmux.screen();
      // One key, no Enter: the run ends, the key not echoed.
      tmux.type("q");
      ASSERT_TRUE(eventually([&] {
        return processState(pid) != 'S' && processState(pid) != 'R';
      })) << "the key did not end the pause: "
          << tmux.screen();
      tmux.type("echo status=$?");
      tmux.enter();
      EXPECT_TRUE(eventually([&] {
        return tmux.screen().find("status=53") != std::string::npos;
      })) << tmux.screen();
      EXPECT_EQ(tmux.screen().find("systemq"), std::string::npos)
          << "the key was echoed";
      close(pane);
    }
  }
}

// A terminal that another program left non-blocking (on the open file
// description the run shares): the pause still waits for its key, and the
// description stays non-blocking.
TEST(Terminal, PauseWaitsOnANonBlockingTerminal) {
  Workdir dir("nonblocking");  // no Brinmoss.CFG
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  ASSERT_EQ(fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK),
            0);
  const pid_t child =
      launch({.dir = dir.path(), .in = pty.slave, .out = pty.slave});
  readUntil(pty.master, "Hit any key to return to system");
  ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the prompt did not wait";
  EXPECT_NE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0) << "cleared";
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  EXPECT_EQ(exitStatus(child), 53);
  EXPECT_NE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

// A terminal board goes back to its settings once its output has left: the
// restore waits for the output (TCSETSW), or a drain (TCSBRK) comes before
// it. A pseudo-terminal has nothing to wait for, so the calls are checked.
TEST(HostDevices, TerminalBoardIsDrainedBeforeItsSettingsReturn) {
  if (!onPath("strace")) GTEST_SKIP() << "strace is not installed";
  Workdir dir("drain");
  dir.write("roster.txt", kRoster);
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", pty.path));
  const std::string trace = (dir / "trace").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The leak checker of a sanitizer cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv(
        "ASAN_OPTIONS",
        (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(),
        1);
    execlp("strace", "strace", "-f", "-qq", "-o", trace.c_str(), "-e",
           "trace=ioctl", BRINMOSS_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  readUntil(pty.master, "continue.  \x01\r\n");
  const int status = exitStatus(child);
  if (status != 0 && dir.read("stderr").find("strace: ") != std::string::npos)
    GTEST_SKIP() << "strace cannot trace here: " << dir.read("stderr");
  ASSERT_EQ(status, 0) << dir.read("stdout");
  // The terminal calls on the one descriptor that a switch succeeded on.
  static const std::regex kCall(
      R"(ioctl\((\d+), (?:\S+ or )?(TCSETS\w*|TCSBRK)\b.*= 0)");
  std::map<std::string, std::vector<std::string>> calls;
  std::istringstream lines(dir.read("trace"));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kCall))
      calls[match[1]].push_back(match[2]);
  }
  ASSERT_EQ(calls.size(), 1u) << dir.read("trace");
  const std::vector<std::string>& board = calls.begin()->second;
  ASSERT_EQ(board.size(), 2u) << dir.read("trace");  // to raw, and back
  EXPECT_EQ(board.front(), "TCSETS");
  EXPECT_EQ(board.back().substr(0, 7), "TCSETSW") << dir.read("trace");
}

// A terminal board whose other end reads nothing: after 30 seconds (here
// the quick build's 1) without progress the run ends with "Device timeout",
// puts the terminal back and leaves the plain board alone.
TEST(HostDevices, TerminalBoardThatTakesNothingTimesOut) {
  Workdir dir("timeout");
  std::string roster;
  // More than a pseudo-terminal takes before it blocks.
  for (int k = 1; k <= 2000; ++k)
    roster += std::to_string(k) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  dir.write("roster.txt", roster);
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config("roster.txt", pty.path, "a.txt"));
  const auto start = Clock::now();
  const pid_t child =
      launch({.dir = dir.path(),
              .env = {{"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "1000"}},
              .binary = BRINMOSS_QUICK_BINARY});
  EXPECT_EQ(exitStatus(child), 24);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  const std::string shown = dir.read("stdout");
  EXPECT_NE(shown.find("\r\nDevice timeout in module BRINMOSS at address "),
            std::string::npos)
      << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
  EXPECT_EQ(shown.find("Deleting ASCII"), std::string::npos);
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// How often `needle` appears in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Reads `fd` slowly (256 bytes a millisecond at most) until `needle` has
// appeared, the other end has gone, or the deadline passed.
std::string readSlowly(int fd, const std::string& needle) {
  std::string got;
  const auto deadline = Clock::now() + kDeadline;
  while ((needle.empty() || got.find(needle) == std::string::npos) &&
         Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

// Standard output left non-blocking by another program (on the open file
// description the run shares) and read slowly: every byte of the
// transcript arrives, the report too, and at a terminal the prompt, which
// waits for its key.
TEST(StandardOutput, NonBlockingOutputReadSlowlyLosesNoByte) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a pseudo-terminal" : "a pipe");
    Workdir dir("nonblocking-out");
    dir.write("roster.txt", players(2000));
    // The plain board's directory is missing: the run fails at its end.
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "none/a.txt"));
    Pty pty;
    int out[2] = {-1, -1};
    int readEnd = -1;
    int writeEnd = -1;
    if (terminal) {
      BRINMOSS_NEED_PTY(pty);
      readEnd = pty.master;
      writeEnd = pty.slave;
    } else {
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      readEnd = out[0];
      writeEnd = out[1];
    }
    ASSERT_EQ(fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK),
              0);
    const pid_t child = launch(
        {.dir = dir.path(), .in = terminal ? pty.slave : -1, .out = writeEnd});
    if (!terminal) close(writeEnd);
    const std::string shown =
        readSlowly(readEnd, terminal ? "Hit any key to return to system" : "");
    EXPECT_EQ(occurrences(shown, "Processing User #:"), 2000u);
    EXPECT_EQ(occurrences(shown, "Writing ANSI User #:"), 2000u);
    EXPECT_NE(shown.find("Path not found in module BRINMOSS at address "),
              std::string::npos)
        << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
    if (terminal) {
      EXPECT_NE(shown.find("Hit any key to return to system"),
                std::string::npos);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0)
          << "the prompt did not wait";
      ASSERT_EQ(write(pty.master, "k", 1), 1);
      drain(pty.master);
    } else {
      close(readEnd);
    }
    EXPECT_EQ(exitStatus(child), 76);
  }
}

// Two runs on one terminal line: the second, reaching the terminal that the
// first holds raw (by its /dev/pts path, or as COM1: or LPT1: standing for
// it), waits for it as for a locked board (the quick build's 500 ms) and
// fails with "Permission denied" without touching its settings; the first
// then puts back the line's own.
TEST(Locks, TwoRunsOnOneTerminalLine) {
  const struct {
    const char* board;
    const char* device;  // BRINMOSS_DEVICE_<device> names the terminal
  } cases[] = {{nullptr, nullptr}, {"COM1:", "COM1"}, {"LPT1:", "LPT1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board != nullptr ? c.board : "its path");
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    const termios before = pty.settings();
    Workdir first("line-first");
    first.write("roster.txt", players(2000));  // more than the line takes
    first.write("Brinmoss.CFG", config("roster.txt", "a.ans", pty.path));
    Workdir second("line-second");
    second.write("roster.txt", kRoster);
    second.write(
        "Brinmoss.CFG",
        config("roster.txt", c.board != nullptr ? c.board : pty.path, "a.txt"));
    const std::vector<std::pair<std::string, std::string>> waits = {
        {"BRINMOSS_TEST_LOCK_WAIT_MS", "500"},
        {"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "20000"}};
    const pid_t one = launch(
        {.dir = first.path(), .env = waits, .binary = BRINMOSS_QUICK_BINARY});
    ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
    auto env = waits;
    if (c.device != nullptr)
      env.push_back({std::string("BRINMOSS_DEVICE_") + c.device, pty.path});
    const pid_t two = launch(
        {.dir = second.path(), .env = env, .binary = BRINMOSS_QUICK_BINARY});
    EXPECT_EQ(exitStatus(two), 70) << second.read("stdout");
    EXPECT_NE(second.read("stdout").find("Deleting Old ANSI Scoreboard\r\n\r\n"
                                         "Permission denied in module"),
              std::string::npos)
        << second.read("stdout");
    readUntil(pty.master, "continue.  \x01\r\n");
    EXPECT_EQ(exitStatus(one), 0) << first.read("stdout");
    EXPECT_TRUE(sameSettings(pty.settings(), before)) << "left raw";
  }
}

// Every allocation of a run made to fail, once and from then on, through a
// C library allocator preloaded into the built program: the run ends with
// its report and status 7, never with an abort, with and without options;
// --help and --version end as a write error does. The roster is found
// without regard to case (a directory stream) and the zone is loaded.
TEST(Limits, EveryAllocationOfTheProgramFailingIsOutOfMemory) {
  if (BRINMOSS_SANITIZED)
    GTEST_SKIP() << "a sanitizer's runtime has its own allocator";
  if (BRINMOSS_STATIC) GTEST_SKIP() << "a static program cannot be preloaded";
  Workdir dir("malloc");
  dir.write("Brinmoss.CFG", config("ROSTER.TXT", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  const std::string count = (dir / "count").string();
  std::vector<std::pair<std::string, std::string>> env = {
      {"LD_PRELOAD", BRINMOSS_FAILING_MALLOC}, {"BRINMOSS_COUNT_FILE", count}};
  if (fs::exists("/usr/share/zoneinfo/Europe/Berlin"))
    env.push_back({"TZ", "Europe/Berlin"});
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"--verbose", "--no-wait"}, {"--help"}, {"--version"}};
  for (const auto& args : commandLines) {
    std::string label = "arguments:";
    for (const std::string& arg : args) label += " " + arg;
    SCOPED_TRACE(label);
    const bool runs =
        args.empty() || (args[0] != "--help" && args[0] != "--version");
    // Every run alike: the boards are new each time.
    const auto fresh = [&] {
      fs::remove(dir / "a.ans");
      fs::remove(dir / "a.txt");
    };
    fresh();
    fs::remove(count);
    ASSERT_EQ(exitStatus(launch({.dir = dir.path(), .env = env, .args = args})),
              0);
    const long allocations = std::stol(dir.read("count"));
    if (runs) {
      ASSERT_GT(allocations, 10);
    }
    for (long at = 0; at < allocations; ++at) {
      for (const bool on : {false, true}) {
        auto failing = env;
        failing.push_back({"BRINMOSS_FAIL_AT", std::to_string(at)});
        failing.push_back({"BRINMOSS_FAIL_ON", on ? "1" : "0"});
        const std::string where =
            "allocation " + std::to_string(at) + (on ? " and on" : " only");
        fresh();
        const int status = exitStatus(
            launch({.dir = dir.path(), .env = failing, .args = args}));
        const std::string errors = dir.errors();
        if (runs) {
          EXPECT_EQ(status, 7) << where << "\n" << errors;
          EXPECT_EQ(occurrences(dir.read("stdout"),
                                "\r\nOut of memory in module BRINMOSS at "
                                "address "),
                    1u)
              << where;
          if (args.empty()) {
            EXPECT_EQ(errors, "") << where;
          }
        } else if (status != 0) {
          EXPECT_EQ(status, 1) << where << "\n" << errors;
          EXPECT_EQ(errors.rfind("brinmoss: write error: ", 0), 0u) << where;
          EXPECT_EQ(occurrences(errors, "\n"), 1u) << where << "\n" << errors;
        }
        EXPECT_EQ(errors.find("terminate"), std::string::npos) << where;
      }
    }
  }
}

// A FIFO as a board keeps a disk board's bytes, and one that nobody reads,
// or whose reader stops, ends the run after the device limit (the quick
// build's 1 s) with "Device timeout", from the open on; so does a device
// override that is such a FIFO. A FIFO roster waits for its writer.
TEST(HostDevices, FifoBoardsWithinTheDeviceLimit) {
  Workdir disk("fifo-disk");
  disk.write("roster.txt", players(2000));
  disk.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = disk.path()})), 0);
  const std::string board = maskUpdate(disk.read("a.ans"));
  const struct {
    const char* what;
    const char* board;  // the colour board's name; "fifo" is the FIFO
    const char* device;
    long readBytes;  // -1: read it all; 0: never opened; n: then stop
    int status;
  } cases[] = {
      {"read whole", "fifo", nullptr, -1, 0},
      {"no reader", "fifo", nullptr, 0, 24},
      {"a reader that stops", "fifo", nullptr, 1000, 24},
      {"a device override with no reader", "LPT1:", "LPT1", 0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir("fifo");
    dir.write("roster.txt", players(2000));
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.write("Brinmoss.CFG", config("roster.txt", c.board, "a.txt"));
    std::vector<std::pair<std::string, std::string>> env = {
        {"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "1000"}};
    if (c.device != nullptr)
      env.push_back({std::string("BRINMOSS_DEVICE_") + c.device, fifo});
    const int reader =
        c.readBytes != 0 ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                         : -1;
    const auto start = Clock::now();
    const pid_t child = launch(
        {.dir = dir.path(), .env = env, .binary = BRINMOSS_QUICK_BINARY});
    std::string got;
    if (c.readBytes < 0) {
      got = readUntil(reader, "continue.  \x01\r\n");
    } else if (c.readBytes > 0) {
      while (static_cast<long>(got.size()) < c.readBytes &&
             Clock::now() - start < kDeadline) {
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    const Ended ended = waitFor(child, std::chrono::seconds(15));
    if (reader >= 0) close(reader);
    ASSERT_FALSE(ended.timedOut) << "the run did not end";
    EXPECT_EQ(ended.status, c.status) << dir.read("stdout");
    if (c.status == 0) {
      EXPECT_EQ(maskUpdate(got), board);
    } else {
      // Without a reader the run ends in the open, before any row.
      const std::string report =
          std::string(c.readBytes == 0 ? "Deleting Old ANSI Scoreboard\r\n"
                                       : "") +
          "\r\nDevice timeout in module BRINMOSS at address ";
      EXPECT_NE(dir.read("stdout").find(report), std::string::npos)
          << dir.read("stdout").substr(0, 400);
      EXPECT_FALSE(dir.exists("a.txt"));
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
  }
}

// Keys typed on the terminal during a run (here while it waits for the
// writer of its FIFO roster) are not echoed, Ctrl-C and Ctrl-\ included,
// which the run ignores; the signal keys keep their meaning (ISIG stays);
// the terminal's settings are back at the end.
TEST(Terminal, KeysTypedDuringARunAreNotEchoed) {
  Workdir dir("quiet");
  const std::string fifo = (dir / "roster").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.write("Brinmoss.CFG", config("roster", "a.ans", "a.txt"));
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  const pid_t child =
      launch({.dir = dir.path(), .in = pty.slave, .out = pty.slave});
  std::string shown = readUntil(pty.master, "Reading in Players");
  ASSERT_TRUE(eventually([&] { return (pty.settings().c_lflag & ECHO) == 0; }))
      << "the echo stayed on";
  EXPECT_NE(pty.settings().c_lflag & ISIG, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  ASSERT_EQ(write(pty.master, "typed\x03\x1c", 7), 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  { std::ofstream(fifo, std::ios::binary) << kRoster; }
  shown += readUntil(pty.master, "That's All Folks!");
  EXPECT_EQ(exitStatus(child), 0) << shown;
  shown += drain(pty.master);
  EXPECT_EQ(shown.find("typed"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("^C"), std::string::npos) << shown;
  EXPECT_TRUE(sameSettings(pty.settings(), before)) << "settings not back";
}

}  // namespace
