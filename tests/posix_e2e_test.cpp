// The built program on the real host: a terminal (a pty), signals, and a
// standard output that is closed or whose reader has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kRoster = "10\r\nAlice\r\n20\r\nBob\r\n";

class Workdir {
 public:
  explicit Workdir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("bm-e2e-" + name + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Workdir() { fs::remove_all(path_); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void execProgram(const fs::path& dir) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  execl(BRINMOSS_BINARY, "brinmoss", static_cast<char*>(nullptr));
  _exit(127);
}

int waitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Reads from `fd` until `needle` has appeared or two seconds passed.
std::string readUntil(int fd, const std::string& needle, std::string got = "") {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.find(needle) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Terminal, ClearsTheScreenAndWaitsForOneKeyAfterAFailure) {
  Workdir dir("pty");  // no Brinmoss.CFG
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) execProgram(dir.path());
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
  const std::string rest = readUntil(master, "\n");
  EXPECT_EQ(waitStatus(child), 53);
  close(master);
}

TEST(Terminal, CompletedRunNeverWaits) {
  Workdir dir("pty-ok");
  dir.write("Brinmoss.CFG", "roster.txt\r\na.ans\r\na.txt\r\nYes\r\n");
  dir.write("roster.txt", kRoster);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) execProgram(dir.path());
  const std::string shown = readUntil(master, "That's All Folks!");
  EXPECT_EQ(waitStatus(child), 0);
  EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
  close(master);
}

TEST(Signals, InterruptAndQuitAreIgnoredDuringARun) {
  Workdir dir("signals");
  dir.write("Brinmoss.CFG", "roster.fifo\r\na.ans\r\na.txt\r\nYes\r\n");
  ASSERT_EQ(mkfifo((dir.path() / "roster.fifo").c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int out =
        open((dir.path() / "stdout").c_str(), O_WRONLY | O_CREAT, 0600);
    dup2(out, 1);
    execProgram(dir.path());
  }
  // The run waits at the roster, which has no writer yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, SIGINT);
  kill(child, SIGQUIT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int fifo = open((dir.path() / "roster.fifo").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(write(fifo, kRoster.data(), kRoster.size()),
            static_cast<ssize_t>(kRoster.size()));
  close(fifo);
  EXPECT_EQ(waitStatus(child), 0);
  EXPECT_NE(dir.read("a.txt").find("# 2 Bob with a score of 20"),
            std::string::npos);
}

TEST(StandardOutput, ClosedOrWithoutReaderStillWritesTheBoards) {
  for (const bool closed : {true, false}) {
    Workdir dir(closed ? "closed" : "nopipe");
    dir.write("Brinmoss.CFG", "roster.txt\r\na.ans\r\na.txt\r\nYes\r\n");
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
      execProgram(dir.path());
    }
    close(pipeEnds[0]);  // the reader goes before a byte is written
    close(pipeEnds[1]);
    EXPECT_EQ(waitStatus(child), 0) << closed;
    const std::string plain = dir.read("a.txt");
    EXPECT_EQ(plain.substr(0, 23), "\r\nTarnhold Scoreboard\r\n") << closed;
    EXPECT_EQ(plain.find("Writing"), std::string::npos)
        << "transcript inside the board";
    EXPECT_EQ(dir.read("a.ans").find("Writing"), std::string::npos);
  }
}

}  // namespace
