// Helpers shared by the tests, below the channel: a temporary working
// directory, a configuration file, an environment variable set for a
// while, a real host that waits less, a bounded wait, and (on POSIX) a
// pseudo-terminal whose both ends a test holds. What needs a run is in
// tests/run_support.h.
#ifndef BRINMOSS_TESTS_SUPPORT_H_
#define BRINMOSS_TESTS_SUPPORT_H_

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "tests/hosts/fault_host.h"
#include "tests/hosts/mem_host.h"

namespace brinmoss::test {

// Brinmoss.CFG naming a roster and two boards, colour on.
inline std::string config(const std::string& roster = "roster.txt",
                          const std::string& ansi = "scores.ans",
                          const std::string& plain = "scores.txt") {
  return roster + "\r\n" + ansi + "\r\n" + plain + "\r\nYes\r\n";
}

// Sets an environment variable of this process while it lives.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
  }
  ~Variable() {
#ifdef _WIN32
    _putenv_s(name_, "");
#else
    unsetenv(name_);
#endif
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
};

// What a real host waits in tests: its limits proved without their 30 s.
inline constexpr std::chrono::milliseconds kShortLockWait{300};
inline constexpr int kShortDeviceTimeoutMs = 300;

// A real host (PosixHost, Win32Host) that waits kShortLockWait for a lock
// that another holder keeps.
template <class RealHost>
class ShortLockWait : public RealHost {
 protected:
  std::chrono::milliseconds lockWait() override { return kShortLockWait; }
};

// A real host whose character devices time out after
// kShortDeviceTimeoutMs without progress.
template <class RealHost>
class ShortDeviceTimeout : public RealHost {
 protected:
  int deviceTimeoutMs() override { return kShortDeviceTimeoutMs; }
};

// Polls `done` until it holds or `limit` has passed; false then. Every wait
// of a test has such a deadline, so a test fails rather than hangs.
inline bool eventually(
    const std::function<bool()>& done,
    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

#ifndef _WIN32
// A pseudo-terminal whose both ends the test holds. Where the machine
// gives none, `path` is empty and `failure` says why: a test skips with
// BRINMOSS_NEED_PTY.
struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      failure = std::strerror(errno);
      return;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (const char* name = ttyname(slave)) path = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  termios settings() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  bool canonical() const { return (settings().c_lflag & ICANON) != 0; }
  int master = -1;
  int slave = -1;
  std::string path;
  std::string failure = "no name for the terminal";
};

// A real POSIX host whose clock stands at a chosen time.
template <class RealHost>
class ClockAt : public RealHost {
 public:
  explicit ClockAt(timespec at) : at_(at) {}

 protected:
  timespec now() override { return at_; }

 private:
  timespec at_;
};

// Skips the test, with the reason, where no pseudo-terminal can be had.
#define BRINMOSS_NEED_PTY(pty) \
  if ((pty).path.empty())      \
  GTEST_SKIP() << "no pseudo-terminal here: " << (pty).failure

#endif

// The report line of a failure, without its address.
inline std::string reportOf(std::string_view message) {
  return "\r\n" + std::string(message) + " in module BRINMOSS at address ";
}

// A fresh directory that is also the current directory while it lives.
class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) {
#ifdef _WIN32
    const int id = _getpid();
#else
    const int id = getpid();
#endif
    path_ =
        std::filesystem::temp_directory_path() / ("bm-" + std::to_string(id));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_SUPPORT_H_
