// The built program on the real host: terminals, printers, FIFOs and sockets as
// rosters and boards.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

// A terminal named as a board gets exactly the bytes a disk board gets, and
// keeps its settings.
TEST(HostDevices, TerminalBoardReceivesTheDiskBoardsBytes) {
  Workdir dir("pty-board");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  const std::string onDisk = dir.read("a.txt");

  Pty pty;

  BRINMOSS_NEED_PTY(pty);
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
    BRINMOSS_NEED_PTY(pty);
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
    BRINMOSS_NEED_PTY(pty);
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

// A roster that is a UNIX socket cannot be opened (ENXIO): the device is
// not available.
TEST(HostDevices, SocketAsRosterIsDeviceUnavailable) {
  Workdir dir("socket");
  dir.write("Brinmoss.CFG", config("roster.sock", "a.ans", "a.txt"));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir / "roster.sock").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address),
                 sizeof address),
            0);
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 68);
  close(listener);
  EXPECT_NE(dir.read("stdout").find("Reading in Players\r\n\r\nDevice "
                                    "unavailable in module BRINMOSS"),
            std::string::npos)
      << dir.read("stdout");
  EXPECT_FALSE(dir.exists("a.ans"));
}

// A terminal board goes back to its settings once its output has left: the
// restore waits for the output (TCSETSW), or a drain (TCSBRK) comes before
// it. A pseudo-terminal has nothing to wait for, so the calls are checked.
// A serial port named with its speed (COM1:9600, here on the
// pseudo-terminal) is switched once, at its open, as any terminal board is.
TEST(HostDevices, TerminalBoardIsDrainedBeforeItsSettingsReturn) {
  if (!onPath("strace")) GTEST_SKIP() << "strace is not installed";
  for (const char* board : {"", "COM1:9600"}) {
    SCOPED_TRACE(*board == '\0' ? "the terminal's path" : board);
    Workdir dir("drain");
    dir.write("roster.txt", kRoster);
    Pty pty;
    BRINMOSS_NEED_PTY(pty);
    dir.write("Brinmoss.CFG",
              config("roster.txt", "a.ans", *board == '\0' ? pty.path : board));
    const std::string trace = (dir / "trace").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDONLY);
      const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(out, 1);
      dup2(err, 2);
      setenv("BRINMOSS_DEVICE_COM1", pty.path.c_str(), 1);
      // The leak checker of a sanitizer cannot run under a tracer.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS",
             (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0")
                 .c_str(),
             1);
      execlp("strace", "strace", "-f", "-qq", "-o", trace.c_str(), "-e",
             "trace=ioctl", BRINMOSS_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    readUntil(pty.master, "continue.  \x01\r");
    const int status = exitStatus(child);
    if (status != 0 && dir.read("stderr").find("strace: ") != std::string::npos)
      GTEST_SKIP() << "strace cannot trace here: " << dir.read("stderr");
    ASSERT_EQ(status, 0) << dir.read("stdout");
    // The terminal calls on the one descriptor that a switch succeeded on.
    static const std::regex kCall(
        R"(ioctl\((\d+), (?:\S+ or )?(TCSETS\w*|TCSBRK)\b.*= 0)");
    std::map<std::string, std::vector<std::string>> calls;
    std::istringstream lines(dir.read("trace"));
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (std::regex_search(line, match, kCall))
        calls[match[1]].push_back(match[2]);
    }
    ASSERT_EQ(calls.size(), 1u) << dir.read("trace");
    const std::vector<std::string>& switched = calls.begin()->second;
    ASSERT_EQ(switched.size(), 2u) << dir.read("trace");  // to raw, and back
    EXPECT_EQ(switched.front(), "TCSETS");
    EXPECT_EQ(switched.back().substr(0, 7), "TCSETSW") << dir.read("trace");
  }
}

// A terminal board whose other end reads nothing: after 30 seconds (here
// the quick build's 1) without progress the run ends with "Device timeout",
// puts the terminal back and leaves the plain board alone.
TEST(HostDevices, TerminalBoardThatTakesNothingTimesOut) {
  Workdir dir("timeout");
  std::string roster;
  // More than a pseudo-terminal takes before it blocks.
  for (int k = 1; k <= 2000; ++k)
    roster += std::to_string(k) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  dir.write("roster.txt", roster);
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config("roster.txt", pty.path, "a.txt"));
  const auto start = Clock::now();
  const pid_t child =
      launch({.dir = dir.path(),
              .env = {{"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "1000"}},
              .binary = BRINMOSS_QUICK_BINARY});
  EXPECT_EQ(exitStatus(child), 24);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  const std::string shown = dir.read("stdout");
  EXPECT_NE(shown.find("\r\nDevice timeout in module BRINMOSS at address "),
            std::string::npos)
      << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
  EXPECT_EQ(shown.find("Deleting ASCII"), std::string::npos);
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// A FIFO as a board keeps a disk board's bytes, and one that nobody reads,
// or whose reader stops, ends the run after the device limit (the quick
// build's 1 s) with "Device timeout", from the open on; so does a device
// override that is such a FIFO. A FIFO roster waits for its writer.
TEST(HostDevices, FifoBoardsWithinTheDeviceLimit) {
  Workdir disk("fifo-disk");
  disk.write("roster.txt", players(2000));
  disk.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = disk.path()})), 0);
  const std::string board = maskUpdate(disk.read("a.ans"));
  const struct {
    const char* what;
    const char* board;  // the colour board's name; "fifo" is the FIFO
    const char* device;
    long readBytes;  // -1: read it all; 0: never opened; n: then stop
    int status;
  } cases[] = {
      {"read whole", "fifo", nullptr, -1, 0},
      {"no reader", "fifo", nullptr, 0, 24},
      {"a reader that stops", "fifo", nullptr, 1000, 24},
      {"a device override with no reader", "LPT1:", "LPT1", 0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir("fifo");
    dir.write("roster.txt", players(2000));
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.write("Brinmoss.CFG", config("roster.txt", c.board, "a.txt"));
    std::vector<std::pair<std::string, std::string>> env = {
        {"BRINMOSS_TEST_DEVICE_TIMEOUT_MS", "1000"}};
    if (c.device != nullptr)
      env.push_back({std::string("BRINMOSS_DEVICE_") + c.device, fifo});
    const int reader =
        c.readBytes != 0 ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                         : -1;
    const auto start = Clock::now();
    const pid_t child = launch(
        {.dir = dir.path(), .env = env, .binary = BRINMOSS_QUICK_BINARY});
    std::string got;
    if (c.readBytes < 0) {
      got = readUntil(reader, "continue.  \x01\r\n");
    } else if (c.readBytes > 0) {
      while (static_cast<long>(got.size()) < c.readBytes &&
             Clock::now() - start < kDeadline) {
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    const Ended ended = waitFor(child, std::chrono::seconds(15));
    if (reader >= 0) close(reader);
    ASSERT_FALSE(ended.timedOut) << "the run did not end";
    EXPECT_EQ(ended.status, c.status) << dir.read("stdout");
    if (c.status == 0) {
      EXPECT_EQ(maskUpdate(got), board);
    } else {
      // Without a reader the run ends in the open, before any row.
      const std::string report =
          std::string(c.readBytes == 0 ? "Deleting Old ANSI Scoreboard\r\n"
                                       : "") +
          "\r\nDevice timeout in module BRINMOSS at address ";
      EXPECT_NE(dir.read("stdout").find(report), std::string::npos)
          << dir.read("stdout").substr(0, 400);
      EXPECT_FALSE(dir.exists("a.txt"));
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
  }
}

}  // namespace
}  // namespace brinmoss::e2e
