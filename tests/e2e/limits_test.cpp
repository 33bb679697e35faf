// The built program on the real host: resource limits: file size, memory,
// handles.
#include <grp.h>
#include <sys/personality.h>

#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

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
    // The board is made only whole: none is left.
    EXPECT_FALSE(dir.exists("a.ans"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                            fs::directory_iterator()),
              2);  // the roster and the configuration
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

// The stack a run needs stays small: the worked example completes with
// address randomisation off (as under setarch -R) and `ulimit -s 12`, with
// an empty environment (the environment's strings lie on the stack too);
// unoptimised frames (and a run by root, which walks its paths) take 16
// KiB, and CI holds the shipped build to 12. A frame of a few KiB put back on
// the run's path (a path buffer, a table of every drive) ends it with
// SIGSEGV.
TEST(Limits, TheExampleRunsOnASmallStack) {
  if (underMemoryTool())
    GTEST_SKIP() << "a sanitizer's or valgrind's frames are their own";
#if !defined(__OPTIMIZE__)
  constexpr rlim_t kStack = 16 * 1024;
#else
  constexpr rlim_t kStack = 12 * 1024;
#endif
  Workdir dir("stack");
  fs::create_directories(dir / "door");
  fs::create_directories(dir / "out");
  for (const char* file : {"Brinmoss.CFG", "roster.txt"})
    fs::copy_file(fs::path(BRINMOSS_EXAMPLES) / file, dir / "door" / file);
  const pid_t child = launch({.dir = dir / "door", .prepare = [] {
                                const rlimit limit{kStack, kStack};
                                // Symbols bound at the start: the lazy
                                // binder saves the processor's whole vector
                                // state on the stack at each first call, a
                                // size the processor sets, not the program.
                                return clearenv() == 0 &&
                                       setenv("LD_BIND_NOW", "1", 1) == 0 &&
                                       personality(ADDR_NO_RANDOMIZE) != -1 &&
                                       setrlimit(RLIMIT_STACK, &limit) == 0;
                              }});
  const Ended ended = waitFor(child);
  ASSERT_FALSE(ended.timedOut) << "the run did not end";
  if (ended.exited && ended.status == kNotAllowed)
    GTEST_SKIP() << "the machine allows no personality or stack limit";
  EXPECT_TRUE(ended.exited) << "ended by signal " << ended.status;
  EXPECT_EQ(ended.status, 0);
  EXPECT_NE(dir.read("door/stdout").find("That's All Folks!"),
            std::string::npos);
  EXPECT_NE(dir.read("out/SCORES.TXT").find("# 8 "), std::string::npos);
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
  // A run by root walks each path with a second handle: root runs the
  // program as nobody, in nobody's folder.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  }
  const time_t before = time(nullptr);
  const pid_t child = launch(
      {.dir = dir.path(), .env = {{"TZ", "Asia/Tokyo"}}, .prepare = [root] {
         // Standard input, output and error, and one more.
         for (int fd = 3; fd < 1024; ++fd) close(fd);
         const rlimit limit{4, 4};
         return (!root || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 &&
                           setuid(65534) == 0)) &&
                setrlimit(RLIMIT_NOFILE, &limit) == 0;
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

// A run by root keeps the folder its walk checked open beside each file:
// with one free handle it ends at the configuration, as a run without a
// free handle does, and writes nothing.
TEST(Limits, RootRunNeedsTwoFreeHandles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (underMemoryTool())
    GTEST_SKIP() << "a sanitizer or valgrind needs descriptors of its own";
  for (const rlim_t handles : {rlim_t{4}, rlim_t{5}}) {
    SCOPED_TRACE(handles);
    Workdir dir("root-handles");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    const pid_t child = launch({.dir = dir.path(), .prepare = [handles] {
                                  for (int fd = 3; fd < 1024; ++fd) close(fd);
                                  const rlimit limit{handles, handles};
                                  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
                                }});
    EXPECT_EQ(exitStatus(child), handles == 4 ? 53 : 0) << dir.read("stdout");
    EXPECT_EQ(dir.exists("a.txt"), handles == 5);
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
    // Every run alike: the boards are new each time, and no new file that
    // a run without memory to remove it left is there.
    const auto fresh = [&] {
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("a.ans", 0) == 0 || name.rfind("a.txt", 0) == 0)
          fs::remove(entry.path());
      }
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

}  // namespace
}  // namespace brinmoss::e2e
