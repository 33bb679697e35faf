// The built program on the real host: the key prompt and the terminal of
// standard input.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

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
}  // namespace brinmoss::e2e
