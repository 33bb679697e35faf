#include "host/host-posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/run_sequence.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::failureOf;
using test::TempDir;

TEST(PosixNames, SeparatorsAndCaseInsensitiveMatch) {
  TempDir dir;
  dir.write("data/Roster.txt", "r");
  EXPECT_EQ(resolvePosixName("data\\Roster.txt").path, "data/Roster.txt");
  EXPECT_EQ(resolvePosixName("DATA\\ROSTER.TXT").path, "data/Roster.txt");
  EXPECT_EQ(resolvePosixName("Data/new.TXT").path,
            "data/new.TXT");  // as written
  EXPECT_EQ(resolvePosixName("nodir/x").error, HostError::PathNotFound);
  EXPECT_EQ(resolvePosixName("data/Roster.txt/x").error,
            HostError::PathNotFound);
}

TEST(PosixNames, ExactMatchWinsThenFirstInByteOrder) {
  TempDir dir;
  dir.write("scores.ans", "lower");
  dir.write("Scores.ans", "mixed");
  dir.write("SCORES.ANS", "upper");
  EXPECT_EQ(resolvePosixName("scores.ans").path, "scores.ans");
  EXPECT_EQ(resolvePosixName("Scores.ans").path, "Scores.ans");
  EXPECT_EQ(resolvePosixName("sCoReS.aNs").path, "SCORES.ANS");  // 'S' < 's'
}

TEST(PosixNames, DrivesAndDosDevices) {
  TempDir dir;
  dir.write("bbs/SCORES.ANS", "");
  setenv("BRINMOSS_DRIVE_C", dir.path().c_str(), 1);
  EXPECT_EQ(resolvePosixName("C:\\BBS\\scores.ans").path,
            (dir.path() / "bbs/SCORES.ANS").string());
  EXPECT_EQ(resolvePosixName("c:bbs").path, (dir.path() / "bbs").string());
  EXPECT_EQ(resolvePosixName("c:\\bbs\\nul.ans").path, "/dev/null");
  unsetenv("BRINMOSS_DRIVE_C");
  EXPECT_EQ(resolvePosixName("C:\\x").error, HostError::UnknownUnit);
  EXPECT_EQ(resolvePosixName("NUL").path, "/dev/null");
  EXPECT_EQ(resolvePosixName("con").path, "/dev/tty");
  EXPECT_EQ(resolvePosixName("PRN").path, "/dev/lp0");
  EXPECT_EQ(resolvePosixName("lpt3.txt").path, "/dev/lp2");
  EXPECT_EQ(resolvePosixName("AUX").path, "/dev/ttyS0");
  EXPECT_EQ(resolvePosixName("COM4").path, "/dev/ttyS3");
  EXPECT_EQ(resolvePosixName("nullish").path, "nullish");
  setenv("BRINMOSS_DEVICE_LPT1", "/tmp/printer", 1);
  EXPECT_EQ(resolvePosixName("prn").path, "/tmp/printer");
  unsetenv("BRINMOSS_DEVICE_LPT1");
}

// Runs a whole job on the real host in `dir` and returns its status.
int runHere(const std::string& config) {
  std::ofstream("Brinmoss.CFG", std::ios::binary) << config;
  PosixHost host;
  return runBrinmoss(host);
}

TEST(PosixHost, RefusalsOfRealFiles) {
  TempDir dir;
  PosixHost host;
  brinmoss::Run run(host);
  dir.write("file", "x");
  fs::create_directories("adir");
  const struct {
    const char* name;
    bool output;
    int status;
  } cases[] = {
      {"missing", false, 53}, {"nodir/x", false, 76}, {"nodir/x", true, 76},
      {"adir", false, 75},    {"adir", true, 75},     {"file/x", true, 76},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] {
                if (c.output) {
                  run.channel.openOutput(c.name);
                } else {
                  run.channel.openInput(c.name);
                }
              }),
              c.status)
        << c.name;
  }
}

TEST(PosixHost, CharacterDevicesAsBoards) {
  TempDir dir;
  dir.write("roster.txt", "1\r\nA\r\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runHere("roster.txt\r\n/dev/null\r\nNUL\r\nYes\r\n"), 0);
  EXPECT_EQ(runHere("roster.txt\r\n/dev/full\r\np.txt\r\nYes\r\n"), 57);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find(
          "Deleting Old ANSI Scoreboard\r\n\r\nDevice I/O error in module"),
      std::string::npos);
  EXPECT_FALSE(fs::exists("p.txt"));
}

TEST(PosixHost, ReadOnlyFileIsAnAccessError) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes read-only files; needs a normal user";
  TempDir dir;
  dir.write("roster.txt", "");
  dir.write("ro.ans", "keep");
  fs::permissions("ro.ans", fs::perms::owner_read);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runHere("roster.txt\r\nro.ans\r\np.txt\r\nYes\r\n"), 75);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(dir.read("ro.ans"), "keep");
}

// Runs `command`; false when it failed (no right to do it here).
bool shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PosixHost, ImmutableBoardIsAnAccessError) {
  TempDir dir;
  dir.write("roster.txt", "1\r\nA\r\n");
  dir.write("a.ans", "immutable");
  if (!shell("chattr +i a.ans"))
    GTEST_SKIP() << "chattr +i is not allowed here";
  ::testing::internal::CaptureStdout();
  const int status = runHere("roster.txt\r\na.ans\r\np.txt\r\nYes\r\n");
  ::testing::internal::GetCapturedStdout();
  shell("chattr -i a.ans");
  EXPECT_EQ(status, 75);
  EXPECT_EQ(dir.read("a.ans"), "immutable");
  EXPECT_FALSE(fs::exists("p.txt"));
}

TEST(PosixHost, BoardsOnAReadOnlyMount) {
  TempDir dir;
  dir.write("roster.txt", "1\r\nA\r\n");
  dir.write("ro/old.ans", "old");
  if (!shell("mount --bind ro ro && mount -o remount,ro,bind ro")) {
    shell("umount ro");
    GTEST_SKIP() << "read-only bind mounts are not allowed here";
  }
  ::testing::internal::CaptureStdout();
  const int existing = runHere("roster.txt\r\nro/old.ans\r\np.txt\r\nYes\r\n");
  const int created = runHere("roster.txt\r\nro/new.ans\r\np.txt\r\nYes\r\n");
  ::testing::internal::GetCapturedStdout();
  shell("umount ro");
  EXPECT_EQ(existing, 75);
  EXPECT_EQ(created, 75);
  EXPECT_EQ(dir.read("ro/old.ans"), "old");
}

// A real host whose roster changes after the first block has been read.
class ChangingRosterHost : public PosixHost {
 public:
  explicit ChangingRosterHost(std::function<void()> change)
      : change_(std::move(change)) {}
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override {
    const HostError error = PosixHost::read(handle, buffer, count, got);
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

TEST(PosixHost, RosterThatGrowsOrShrinksWhileRead) {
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
    dir.write("Brinmoss.CFG", "roster.txt\r\na.ans\r\na.txt\r\nYes\r\n");
    dir.write("roster.txt", records(1, c.truncate ? 100 : 32));
    ChangingRosterHost host([&] {
      if (c.truncate) {
        fs::resize_file("roster.txt", 0);
      } else {
        std::ofstream("roster.txt", std::ios::binary | std::ios::app)
            << records(c.appendFrom, 64);
      }
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runBrinmoss(host), 0) << c.what;
    ::testing::internal::GetCapturedStdout();
    const std::string plain = dir.read("a.txt");
    const std::string last = "# " + std::to_string(c.players) + " Name";
    EXPECT_NE(plain.find(last), std::string::npos) << c.what;
    EXPECT_EQ(plain.find("# " + std::to_string(c.players + 1) + " "),
              std::string::npos)
        << c.what;
  }
}

}  // namespace
}  // namespace brinmoss
