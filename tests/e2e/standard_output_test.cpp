// The built program on the real host: a standard output that is closed, without
// a reader or non-blocking.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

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

}  // namespace
}  // namespace brinmoss::e2e
