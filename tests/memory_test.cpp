// Every allocation of a run made to fail, once and from then on: each run
// ends with "Out of memory", its report and status 7, every handle closed,
// and the ending itself allocates nothing (one report, even when no
// allocation succeeds any more).
//
// The binary replaces the global allocator with one that a test can arm to
// fail at the nth allocation. The in-memory host's own allocations (its
// files grow as they are written) are not the program's: they are never
// counted or failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>
#include <set>
#include <string>

#include "app/run_sequence.h"
#include "host/forwarding_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"

namespace {

struct Allocator {
  bool armed = false;
  bool persistent = false;
  long failAt = -1;  // the allocation, counted from 0, that fails first
  long count = 0;    // allocations asked for while armed
  long refused = 0;
  int hostDepth = 0;  // inside a host call: not counted
};
Allocator allocator;

void* allocate(std::size_t size) {
  if (allocator.armed && allocator.hostDepth == 0) {
    const long n = allocator.count++;
    if (n == allocator.failAt ||
        (allocator.persistent && n > allocator.failAt &&
         allocator.failAt >= 0)) {
      ++allocator.refused;
      throw std::bad_alloc();
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brinmoss {
namespace {

// Passes every call on with the allocator's counting held; the run's first
// host call (the version check) arms it, so that what is counted is the
// run, not the setting up of its frame.
class HostMemoryIsNotCounted : public ForwardingHost {
 public:
  HostMemoryIsNotCounted(Host& base, long failAt, bool persistent)
      : ForwardingHost(base), failAt_(failAt), persistent_(persistent) {}
  ~HostMemoryIsNotCounted() override { allocator.armed = false; }

  std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) override {
    Held held;
    return base().variables(prefix);
  }
  std::optional<std::string> workingDirectory() override {
    Held held;
    return base().workingDirectory();
  }
  std::optional<std::string> realDirectory(const std::string& path) override {
    Held held;
    return base().realDirectory(path);
  }
  PathKind kindOf(const std::string& path) override {
    Held held;
    return base().kindOf(path);
  }
  std::vector<std::string> entries(const std::string& dir) override {
    Held held;
    return base().entries(dir);
  }
  HostStatus openRead(const std::string& path, Handle* handle) override {
    Held held;
    return base().openRead(path, handle);
  }
  HostStatus openWrite(const std::string& path, Handle* handle) override {
    Held held;
    return base().openWrite(path, handle);
  }
  HostStatus createFile(const std::string& path) override {
    Held held;
    return base().createFile(path);
  }
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override {
    Held held;
    return base().openDevice(path, how, handle);
  }
  FileKind fileKind(Handle handle) override {
    Held held;
    return base().fileKind(handle);
  }
  HostStatus setRawMode(Handle handle) override {
    Held held;
    return base().setRawMode(handle);
  }
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override {
    Held held;
    return base().read(handle, buffer, count, got);
  }
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override {
    Held held;
    return base().write(handle, bytes, count, taken);
  }
  HostStatus byteWaiting(Handle handle, bool* waiting) override {
    Held held;
    return base().byteWaiting(handle, waiting);
  }
  HostStatus truncateHere(Handle handle) override {
    Held held;
    return base().truncateHere(handle);
  }
  HostStatus seekEnd(Handle handle) override {
    Held held;
    return base().seekEnd(handle);
  }
  HostStatus fileFacts(Handle handle, FileFacts* facts) override {
    Held held;
    return base().fileFacts(handle, facts);
  }
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override {
    Held held;
    return base().pathFacts(path, facts);
  }
  HostStatus linkTarget(const std::string& path, std::string* target) override {
    Held held;
    return base().linkTarget(path, target);
  }
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override {
    Held held;
    return base().createNew(stem, like, handle, made);
  }
  void removeLeftovers(const std::string& stem) override {
    Held held;
    base().removeLeftovers(stem);
  }
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override {
    Held held;
    return base().replaceFile(from, to);
  }
  HostStatus removeNew(const std::string& path) override {
    Held held;
    return base().removeNew(path);
  }
  HostStatus close(Handle handle) override {
    Held held;
    return base().close(handle);
  }
  void writeConsole(std::string_view bytes) override {
    Held held;
    base().writeConsole(bytes);
  }
  void clearScreen() override {
    Held held;
    base().clearScreen();
  }
  void shortPause() override {
    Held held;
    base().shortPause();
  }
  void discardKeys() override {
    Held held;
    base().discardKeys();
  }
  void readKey() override {
    Held held;
    base().readKey();
  }
  void disableBreak() override {
    Held held;
    base().disableBreak();
  }
  void restoreBreak() override {
    Held held;
    base().restoreBreak();
  }
  unsigned version() override {
    allocator = Allocator{};
    allocator.failAt = failAt_;
    allocator.persistent = persistent_;
    allocator.armed = true;
    return base().version();
  }

 private:
  struct Held {
    Held() { ++allocator.hostDepth; }
    ~Held() { --allocator.hostDepth; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };
  long failAt_;
  bool persistent_;
};

void setUp(MemHost& host, int records) {
  host.stdinConsole = host.stdoutConsole = true;
  host.addFile("/work/Brinmoss.CFG", brinmoss::test::config());
  std::string roster;
  for (int k = 1; k <= records; ++k)
    roster += std::to_string(k) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  host.addFile("/work/roster.txt", roster);
}

struct Outcome {
  int status = -1;
  std::string console;
  std::size_t openHandles = 0;
  std::size_t keys = 0;
  long allocations = 0;
  long refused = 0;
};

Outcome run(int records, long failAt, bool persistent,
            const RunOptions& options) {
  MemHost host;
  setUp(host, records);
  Outcome outcome;
  {
    HostMemoryIsNotCounted counted(host, failAt, persistent);
    outcome.status = runBrinmoss(counted, options);
    allocator.armed = false;
  }
  outcome.allocations = allocator.count;
  outcome.refused = allocator.refused;
  outcome.console = host.console;
  outcome.openHandles = host.openHandles();
  outcome.keys = static_cast<std::size_t>(
      std::count(host.events.begin(), host.events.end(), "key"));
  return outcome;
}

// 11 records, so the roster's table grows past its first block.
constexpr int kRecords = 11;

void everyAllocation(const RunOptions& options) {
  const Outcome done = run(kRecords, -1, false, options);
  ASSERT_EQ(done.status, 0) << done.console;
  ASSERT_GT(done.allocations, 10);
  static const std::regex kOneReport(
      "(?:[^]*\r\n)?\r\nOut of memory in module BRINMOSS at address "
      "([0-9A-F]{4}:[0-9A-F]{4})\r\n\r\nHit any key to return to "
      "system\r\n");
  std::set<std::string> addresses;
  for (long at = 0; at < done.allocations; ++at) {
    for (const bool persistent : {false, true}) {
      const Outcome failed = run(kRecords, at, persistent, options);
      const std::string where = "allocation " + std::to_string(at + 1) +
                                (persistent ? " and on" : " only");
      ASSERT_EQ(failed.status, 7) << where << "\n" << failed.console;
      std::smatch match;
      EXPECT_TRUE(std::regex_match(failed.console, match, kOneReport))
          << where << "\n"
          << failed.console;
      if (!match.empty()) addresses.insert(match[1].str());
      // The report and the ending asked for no memory.
      EXPECT_EQ(failed.refused, 1) << where;
      EXPECT_EQ(failed.openHandles, 0u) << where;
      EXPECT_EQ(failed.keys, 1u) << where;
    }
  }
  // The roster's table, the text maker and the rest each have an address.
  EXPECT_GE(addresses.size(), 3u);
  std::printf(
      "%ld allocations, each failing once and from then on; %zu "
      "addresses\n",
      done.allocations, addresses.size());
}

// A run without options, and ones whose options ask for memory of their
// own (the ranking, the board's names without codes, the configuration's
// path; the web page and the data).
TEST(OutOfMemory, EveryAllocationOfTheRunOnceAndFromThenOn) {
  for (const RunOptions& options :
       {RunOptions{.noWait = false},
        RunOptions{.configFile = "/work/Brinmoss.CFG",
        .top = 5,
        .sortByScore = true,
        .plainWithoutCodes = true},
        RunOptions{.sortByScore = true,
        .webPagePath = "/work/scores.html",
        .rankingDataPath = "/work/scores.json"}}) {
    everyAllocation(options);
  }
}

}  // namespace
}  // namespace brinmoss
