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
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

const std::string kRoster = "10\r\nAlice\r\n20\r\nBob\r\n";

std::string config(const std::string& roster, const std::string& ansi,
                   const std::string& plain) {
  return roster + "\r\n" + ansi + "\r\n" + plain + "\r\nYes\r\n";
}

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
  execv(BRINMOSS_BINARY, argv.data());
  _exit(127);
}

struct Ended {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended it
  bool timedOut = false;
};

// Waits for `child`, killing it when the deadline passes.
Ended waitFor(pid_t child) {
  const auto deadline = Clock::now() + kDeadline;
  int raw = 0;
  while (waitpid(child, &raw, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &raw, 0);
      return {false, -1, true};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// Polls `done` until it holds or the deadline passed.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string maskUpdate(const std::string& board) {
  static const std::regex kUpdate("Updated: [0-9-]{10} at [0-9:]{8}");
  return std::regex_replace(board, kUpdate, "Updated: @");
}

// A pseudo-terminal whose both ends the test holds.
struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0)
      path = ttyname(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  termios settings() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  bool canonical() const { return (settings().c_lflag & ICANON) != 0; }
  int master = -1;
  int slave = -1;
  std::string path;
};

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
      {{"--version"}, 0, "brinmoss 2.0.0\nCopyright", false},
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

// --no-wait: no pause after a failure, even at a terminal.
TEST(Options, NoWaitNeverPauses) {
  Workdir dir("no-wait");  // no Brinmoss.CFG
  Pty pty;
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

}  // namespace
