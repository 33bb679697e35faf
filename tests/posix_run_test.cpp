// Whole runs in this process on the real POSIX host, where a test needs to
// reach into the host while the run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/run_sequence.h"
#include "host/posix/host-posix.h"
#include "tests/descriptor_check.h"
#include "tests/support.h"
#include "textio/value_text.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::config;
using test::DescriptorCheck;
using test::openDescriptors;
using test::Pty;
using test::TempDir;
using test::Variable;

// Runs a whole job on `host`, its transcript kept out of the test's
// output.
int quietly(Host& host) {
  ::testing::internal::CaptureStdout();
  const int status = runBrinmoss(host);
  ::testing::internal::GetCapturedStdout();
  return status;
}

TEST(PosixRun, CharacterDevicesAsBoards) {
  TempDir dir;
  dir.write("roster.txt", "1\r\nA\r\n");
  PosixHost host;
  dir.write("Brinmoss.CFG", config("roster.txt", "/dev/null", "NUL"));
  EXPECT_EQ(quietly(host), 0);
  dir.write("Brinmoss.CFG", config("roster.txt", "/dev/full", "p.txt"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runBrinmoss(host), 57);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find(
          "Deleting Old ANSI Scoreboard\r\n\r\nDevice I/O error in module"),
      std::string::npos);
  EXPECT_FALSE(fs::exists("p.txt"));
}

// A real host whose roster changes after the first block has been read.
class ChangingRosterHost : public PosixHost {
 public:
  explicit ChangingRosterHost(std::function<void()> change)
      : change_(std::move(change)) {}
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override {
    HostStatus error = PosixHost::read(handle, buffer, count, got);
    if (++reads_ == 2) change_();  // the configuration's one read came first
    return error;
  }

 private:
  std::function<void()> change_;
  int reads_ = 0;
};

std::string records(int from, int to) {
  std::string bytes;
  char record[32];
  for (int k = from; k <= to; ++k) {
    std::snprintf(record, sizeof record, "%04d\r\nName%04d\r\n", k,
                  k);  // 16 bytes
    bytes += record;
  }
  return bytes;
}

TEST(PosixRun, RosterThatGrowsOrShrinksWhileRead) {
  const struct {
    const char* what;
    int appendFrom;  // records appended after the first block, or 0
    bool truncate;
    int players;
  } cases[] = {
      {"grows", 33, false, 64},
      {"truncated after the first block", 0, true, 32},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", records(1, c.truncate ? 100 : 32));
    ChangingRosterHost host([&] {
      if (c.truncate) {
        fs::resize_file("roster.txt", 0);
      } else {
        std::ofstream("roster.txt", std::ios::binary | std::ios::app)
            << records(c.appendFrom, 64);
      }
    });
    EXPECT_EQ(quietly(host), 0) << c.what;
    const std::string plain = dir.read("a.txt");
    const std::string last = "# " + std::to_string(c.players) + " Name";
    EXPECT_NE(plain.find(last), std::string::npos) << c.what;
    EXPECT_EQ(plain.find("# " + std::to_string(c.players + 1) + " "),
              std::string::npos)
        << c.what;
  }
}

// A clock that no calendar can show gives the epoch, never garbage.
TEST(PosixRun, UnshowableClockGivesTheEpoch) {
  class FarFuture : public PosixHost {
   protected:
    timespec now() override { return {static_cast<time_t>(LLONG_MAX), 0}; }
  };
  TempDir dir;
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", "");
  FarFuture host;
  EXPECT_EQ(quietly(host), 0);
  EXPECT_NE(dir.read("a.txt").find("\r\nUpdated: 01-01-1970 at 00:00:00\r\n"),
            std::string::npos);
}

// Whole runs on the real host, completed and failed, that between them
// make every host call (a board created and one replaced, devices, a
// terminal, a drive, refusals of every open): no call leaves a descriptor
// open, and the run leaves none.
TEST(PosixHost, NoCallLeavesADescriptorOpen) {
  TempDir dir;
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  ASSERT_FALSE(pty.path.empty()) << "no pseudo-terminal";
  const Variable drive("BRINMOSS_DRIVE_C", dir.path().string());
  const Variable printer("BRINMOSS_DEVICE_LPT1", "/dev/null");
  const struct {
    const char* what;
    std::string config;
    int status;
  } cases[] = {
      {"new boards", "roster.txt\r\nnew.ans\r\nnew.txt\r\nYes\r\n", 0},
      {"boards replaced", "roster.txt\r\nold.ans\r\nold.txt\r\nYes\r\n", 0},
      {"devices", "C:\\ROSTER.TXT\r\nNUL\r\nLPT1:\r\nYes\r\n", 0},
      {"a terminal", "roster.txt\r\n" + pty.path + "\r\nNUL\r\nYes\r\n", 0},
      {"a missing roster", "none.txt\r\na.ans\r\na.txt\r\nYes\r\n", 53},
      {"a directory as a board", "roster.txt\r\nadir\r\na.txt\r\nYes\r\n", 75},
      {"a locked board", "roster.txt\r\nlocked.ans\r\na.txt\r\nYes\r\n", 70},
  };
  dir.write("roster.txt", "10\r\nAlice\r\n20\r\nBob\r\n");
  fs::create_directories(dir.path() / "adir");
  dir.write("locked.ans", "held");
  const int holder = ::open("locked.ans", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  for (const auto& c : cases) {
    dir.write("old.ans", std::string(2000, 'o'));
    dir.write("old.txt", std::string(2000, 'o'));
    dir.write("Brinmoss.CFG", c.config);
    ::testing::internal::CaptureStdout();
    const std::size_t before = openDescriptors();
    int status = -1;
    std::vector<std::string> leaks;
    {
      test::ShortLockWait<PosixHost> host;
      DescriptorCheck check(host);
      status = runBrinmoss(check, {true});
      leaks = check.leaks();
    }
    const std::size_t after = openDescriptors();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(leaks, std::vector<std::string>{}) << c.what;
    EXPECT_EQ(after, before) << c.what;
  }
  ::close(holder);
}

// A board that another run holds locked is waited for, then refused with
// "Permission denied"; the board keeps its bytes and no handle is left.
TEST(PosixRun, BoardLockedByAnotherRunIsPermissionDenied) {
  TempDir dir;
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", "1\r\nA\r\n");
  dir.write("a.ans", "old colour board");
  const int other = ::open("a.ans", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const std::size_t open = openDescriptors();
  test::ShortLockWait<PosixHost> host;
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runBrinmoss(host, {true}), 70);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300));
  EXPECT_NE(out.find("Deleting Old ANSI Scoreboard\r\n" +
                     test::reportOf("Permission denied")),
            std::string::npos)
      << out;
  EXPECT_EQ(dir.read("a.ans"), "old colour board");
  EXPECT_FALSE(fs::exists("a.txt"));
  EXPECT_EQ(openDescriptors(), open);
  // Once the other holder lets go, the board is the run's.
  ASSERT_EQ(flock(other, LOCK_UN), 0);
  EXPECT_EQ(quietly(host), 0);
  EXPECT_NE(dir.read("a.ans").find("Tarnhold"), std::string::npos);
  ::close(other);
}

// A terminal board whose other end reads nothing: once the host's device
// timeout passes without progress the run ends with "Device timeout", puts
// the terminal back and leaves the plain board alone. (The shipped 30 s is
// FullWait.TerminalBoardThatTakesNothingTimesOut, run apart.)
TEST(PosixRun, TerminalBoardThatTakesNothingTimesOut) {
  TempDir dir;
  std::string roster;
  // More than a pseudo-terminal takes before it blocks.
  for (int k = 1; k <= 2000; ++k)
    roster += std::to_string(k) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  dir.write("roster.txt", roster);
  test::Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config("roster.txt", pty.path, "a.txt"));
  test::ShortDeviceTimeout<PosixHost> host;
  const std::size_t open = openDescriptors();
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runBrinmoss(host, {true}), 24);
  const std::string shown = ::testing::internal::GetCapturedStdout();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(test::kShortDeviceTimeoutMs));
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_NE(shown.find("\r\n" + test::reportOf("Device timeout")),
            std::string::npos)
      << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
  EXPECT_EQ(shown.find("Deleting ASCII"), std::string::npos);
  EXPECT_FALSE(fs::exists("a.txt"));
  const termios after = pty.settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  EXPECT_EQ(openDescriptors(), open);
}

// The instant is rounded to the second before it is converted, so a change
// of the zone's offset inside the rounded second gives a time the zone's
// clock shows. XST is one hour east of UTC and springs forward at 02:00 on
// the last Sunday of March (2026-03-29) to 03:00, and falls back at 03:00
// on the last Sunday of October (2026-10-25) to 02:00.
TEST(PosixClock, RoundedInstantIsConvertedWhole) {
  const Variable zone("TZ", "XST-1XDT,M3.5.0/2,M10.5.0/3");
  tzset();
  // 2026-03-29 00:59:59 UTC is 01:59:59 XST; 2026-10-25 00:59:59 UTC is
  // 02:59:59 XDT, a second before the clock goes back.
  const long long spring = 1774745999;
  const long long autumn = 1792889999;
  const struct {
    const char* what;
    long long seconds;
    long nanoseconds;
    const char* date;
    const char* time;
  } cases[] = {
      {"the half second before spring goes forward", spring, 500000000,
       "03-29-2026", "03:00:00"},
      {"just under it stays", spring, 499999999, "03-29-2026", "01:59:59"},
      {"the half second before autumn goes back", autumn, 500000000,
       "10-25-2026", "02:00:00"},
      {"just under it stays", autumn, 490000000, "10-25-2026", "02:59:59"},
  };
  for (const auto& c : cases) {
    test::ClockAt<PosixHost> host(
        {static_cast<time_t>(c.seconds), c.nanoseconds});
    TextStore store;
    const ClockReading r = readUpdateClock(host);
    EXPECT_EQ(dateText(store, r).bytes(), c.date) << c.what;
    EXPECT_EQ(timeText(store, r).bytes(), c.time) << c.what;
  }
  tzset();
}

}  // namespace
}  // namespace brinmoss
