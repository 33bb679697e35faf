// The built program on the real host: board and terminal locks between runs.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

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
      {"no memory for the lock", ENOMEM, 7, "Out of memory"},
  };
  Workdir whole("unlocked-whole");
  whole.write("roster.txt", kRoster);
  whole.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = whole.path()})), 0);
  for (const auto& c : cases) {
    Workdir dir("unlocked");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    // Boards that exist: a board that does not is made as a new file,
    // which takes no lock.
    dir.write("a.ans", "old colour board\r\n");
    dir.write("a.txt", "old plain board\r\n");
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
      EXPECT_EQ(dir.read("a.txt"), "old plain board\r\n") << c.what;
      EXPECT_EQ(dir.read("a.ans"), "old colour board\r\n") << c.what;
    }
    EXPECT_EQ(dir.errors(), "") << c.what;
  }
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
  onePagePipe(out[0]);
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

// With --verbose the wait for another run's lock is told as it begins:
// the line stands on standard error while the lock is still held, and the
// run then goes on with the board the lock's holder let go of.
TEST(Locks, VerboseTellsTheWaitAsItBegins) {
  Workdir dir("lock-told");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  dir.write("a.ans", "old colour board");
  const int held = open((dir / "a.ans").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const pid_t child = launch({.dir = dir.path(),
                              .env = {{"BRINMOSS_TEST_LOCK_WAIT_MS", "20000"}},
                              .args = {"--verbose"},
                              .binary = BRINMOSS_QUICK_BINARY});
  const std::string told = "brinmoss: waiting for 'a.ans' as " +
                           (dir / "a.ans").string() +
                           ": another run holds it locked; the wait lasts up "
                           "to 30 seconds\n";
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (dir.errors().find(told) == std::string::npos &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(dir.errors().find(told), std::string::npos) << dir.errors();
  close(held);
  const Ended ended = waitFor(child);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << dir.errors();
  EXPECT_EQ(occurrences(dir.errors(), "waiting for"), 1U) << dir.errors();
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
    // The first run writes CON, the terminal being its controlling one
    // (its standard streams are files); else the terminal's path.
    bool firstAsCon;
  } cases[] = {{nullptr, nullptr, false},
               {"COM1:", "COM1", false},
               {"LPT1:", "LPT1", false},
               {"COM1:", "COM1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.board != nullptr ? c.board : "its path") +
                 (c.firstAsCon ? " after CON" : ""));
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    const termios before = pty.settings();
    Workdir first("line-first");
    first.write("roster.txt", players(2000));  // more than the line takes
    first.write("Brinmoss.CFG",
                config("roster.txt", "a.ans", c.firstAsCon ? "CON" : pty.path));
    Workdir second("line-second");
    second.write("roster.txt", kRoster);
    second.write(
        "Brinmoss.CFG",
        config("roster.txt", c.board != nullptr ? c.board : pty.path, "a.txt"));
    const std::vector<std::pair<std::string, std::string>> waits = {
        {"BRINMOSS_TEST_LOCK_WAIT_MS", "500"},
        {"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "20000"}};
    const std::string line = pty.path;
    const pid_t one =
        launch({.dir = first.path(),
                .env = waits,
                .prepare = c.firstAsCon ? std::function<bool()>([line] {
                  // A new session whose controlling terminal is the line.
                  if (setsid() < 0) return false;
                  const int fd = open(line.c_str(), O_RDWR);
                  if (fd < 0) return false;
                  close(fd);
                  return true;
                })
                                        : std::function<bool()>(),
                .binary = BRINMOSS_QUICK_BINARY});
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

}  // namespace
}  // namespace brinmoss::e2e
