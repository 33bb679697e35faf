// The harness of the tests of the built program on the real host: a
// working directory of its own, the program launched with chosen
// standard streams and environment, bounded waits for its end and its
// output, and the helpers several topics share. Every wait has a
// deadline: a test fails, it never hangs.
#ifndef BRINMOSS_TESTS_E2E_HARNESS_H_
#define BRINMOSS_TESTS_E2E_HARNESS_H_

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

namespace brinmoss::e2e {

namespace fs = std::filesystem;

using brinmoss::test::config;

using brinmoss::test::eventually;

using brinmoss::test::Pty;

using Clock = std::chrono::steady_clock;

inline constexpr auto kDeadline = std::chrono::seconds(30);

inline const std::string kRoster = "10\r\nAlice\r\n20\r\nBob\r\n";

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

inline constexpr int kNotAllowed = 125;

inline pid_t launch(const Launch& how) {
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
inline Ended waitFor(pid_t child, Clock::duration within = kDeadline) {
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
inline void endBySignal(pid_t child, int signal) {
  kill(child, signal);
  const Ended ended = waitFor(child);
  EXPECT_FALSE(ended.exited) << "signal " << signal;
  EXPECT_EQ(ended.status, signal);
}

inline int exitStatus(pid_t child) {
  const Ended ended = waitFor(child);
  EXPECT_FALSE(ended.timedOut) << "the program did not end";
  return ended.exited ? ended.status : 1000 + ended.status;
}

// Reads from `fd` until `needle` has appeared or the deadline passed.
inline std::string readUntil(int fd, const std::string& needle,
                             std::string got = "") {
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
inline std::string drain(int fd) {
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

inline std::string maskUpdate(const std::string& board) {
  static const std::regex kUpdate("Updated: [0-9-]{10} at [0-9:]{8}");
  return std::regex_replace(board, kUpdate, "Updated: @");
}

// Makes the pipe of `fd` hold one page: once a test stops reading a run's
// transcript there, the run can write only a few more lines before it
// waits, in the middle of the board it is writing, however fast it runs.
inline void onePagePipe(int fd) { fcntl(fd, F_SETPIPE_SZ, 4096); }

inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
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
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;

#elif defined(__aarch64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;

#else
inline constexpr std::uint32_t kAuditArch = 0;

#endif

inline bool installFault(const SyscallFault& fault) {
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

// Runs `body` in a child process with a private mount namespace and a
// tmpfs of `options` mounted on `dir`; the machine's own mounts are never
// touched. False when the machine does not allow it. The tmpfs has mode
// 0755 unless `options` says otherwise: a run by root refuses a board in a
// directory that others may write, as tmpfs's own 1777 is.
inline bool inPrivateTmpfs(const fs::path& dir, const std::string& options) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  const std::string withMode = options.find("mode=") == std::string::npos
                                   ? options + ",mode=0755"
                                   : options;
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, withMode.c_str()) == 0;
}

// Sanitizers and valgrind reserve memory and open descriptors of their
// own, so limits taken from the program's own needs say nothing under them.
inline bool underMemoryTool() {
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
inline rlim_t virtualSize(pid_t pid) {
  // A process that ends while its file is read fails the read (ESRCH),
  // which the stream throws at: that is no size either.
  try {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0)
        return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
  } catch (const std::exception&) {
  }
  return 0;
}

// Writes `bytes` into `fd` (non-blocking) until they are all taken, the
// reader has gone, or the deadline passed.
inline void feed(int fd, const std::string& bytes) {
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

inline std::string players(int count) {
  std::string roster;
  for (int k = 1; k <= count; ++k)
    roster +=
        std::to_string(k * 10) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  return roster;
}

// What the shell command `command` prints on standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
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
    return commandOutput("env -u TMUX timeout 10 tmux -L " + socket_ +
                         " -f /dev/null " + arguments + " 2>/dev/null");
  }
  std::string screen() const { return run("capture-pane -p -t bm"); }
  void type(const std::string& keys) const {
    run("send-keys -t bm -l '" + keys + "'");
  }
  void enter() const { run("send-keys -t bm Enter"); }

 private:
  std::string socket_;
};

inline bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
         0;
}

inline char processState(pid_t pid) {
  // Read with read(2): a process that ends while its file is read makes
  // the read fail (ESRCH), which a stream would throw at.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(),
                        O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '\0';
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return '\0';
  const std::string stat(buffer, static_cast<std::size_t>(n));
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size()
             ? '\0'
             : stat[close + 2];
}

// How often `needle` appears in `text`.
inline std::size_t occurrences(const std::string& text,
                               const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Reads `fd` slowly (256 bytes a millisecond at most) until `needle` has
// appeared, the other end has gone, or the deadline passed.
inline std::string readSlowly(int fd, const std::string& needle) {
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

}  // namespace brinmoss::e2e

#endif  // BRINMOSS_TESTS_E2E_HARNESS_H_
