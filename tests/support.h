// Helpers shared by the unit tests: a run on the in-memory host, the
// failure an operation threw, and a temporary working directory.
#ifndef BRINMOSS_TESTS_SUPPORT_H_
#define BRINMOSS_TESTS_SUPPORT_H_

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "host/fault_host.h"
#include "host/mem_host.h"
#include "textio/run.h"

namespace brinmoss::test {

// The code of the Failure that `body` threw, or -1 when it returned.
inline int failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Failure& failed) {
    return failed.code;
  }
  return -1;
}

// Polls `done` until it holds, for at most ten seconds.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A started run on an in-memory host, every file call logged.
struct MemRun {
  MemRun() { startRun(run); }
  // The console bytes written so far.
  const std::string& console() const { return mem.console; }

  MemHost mem;          // files, devices, console, clock
  FaultHost host{mem};  // logs every call; arm() makes one fail
  Run run{host};
};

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
