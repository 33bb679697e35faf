// The DOS view of names over the real POSIX file system: case rules,
// drives, devices, symbolic links and a working directory that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/posix/host-posix.h"
#include "tests/support.h"
#include "textio/file_name.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::TempDir;
using test::Variable;

// A name resolved on the real file system, as a new run would.
ResolvedName resolvePosixName(std::string_view name) {
  PosixHost host;
  FileNames names(host);
  return names.resolve(name, false);
}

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

// Every letter a to z matches its upper case, and nothing else does.
TEST(PosixNames, CaseIsIgnoredForEveryLetter) {
  TempDir dir;
  std::string lower;
  for (char c = 'a'; c <= 'z'; ++c) lower += c;
  dir.write(lower, "x");
  std::string upper;
  for (char c = 'A'; c <= 'Z'; ++c) upper += c;
  EXPECT_EQ(resolvePosixName(upper).path, lower);
  for (std::size_t i = 0; i < 26; ++i) {
    std::string one = lower;
    one[i] = upper[i];
    EXPECT_EQ(resolvePosixName(one).path, lower) << one;
  }
  // "@" and "`" sit next to the letters; they are not letters.
  dir.write("a@", "x");
  EXPECT_EQ(resolvePosixName("a`").path, "a`");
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
  {
    const Variable drive("BRINMOSS_DRIVE_C", dir.path().string());
    // From C's root the path is looked up behind the working directory.
    EXPECT_EQ(resolvePosixName("C:\\BBS\\scores.ans").path, "bbs/SCORES.ANS");
    // The working directory is C's root: C is the current drive.
    EXPECT_EQ(resolvePosixName("c:bbs").path, "bbs");
    EXPECT_EQ(resolvePosixName("c:\\bbs\\nul.ans").path, "/dev/null");
    // A device stays one once "." and ".." are off.
    for (const char* name : {"NUL\\.", "C:\\BBS\\nul.txt\\.", "NUL\\x\\..",
                             "C:NUL\\.", "LPT1\\."}) {
      const ResolvedName resolved = resolvePosixName(name);
      EXPECT_NE(resolved.device, Device::DiskFile) << name;
      EXPECT_EQ(resolved.path.rfind("/dev/", 0), 0u) << name;
    }
  }
  EXPECT_EQ(resolvePosixName("C:\\x").refusal, 68);
  {
    const Variable drive("BRINMOSS_DRIVE_Q", "/no/such/dir");
    EXPECT_EQ(resolvePosixName("Q:\\x").refusal, 68);
  }
  const struct {
    const char* name;
    const char* path;
  } devices[] = {{"NUL", "/dev/null"},
                 {"con", "/dev/tty"},
                 {"PRN", "/dev/lp0"},
                 {"lpt3.txt", "/dev/lp2"},
                 {"AUX", "/dev/ttyS0"},
                 {"COM4", "/dev/ttyS3"},
                 {"bbs/Nul.x", "/dev/null"},
                 {"nul\\.", "/dev/null"},
                 {"bbs\\..\\CON\\.", "/dev/tty"}};
  for (const auto& d : devices) {
    const ResolvedName resolved = resolvePosixName(d.name);
    EXPECT_EQ(resolved.path, d.path) << d.name;
    EXPECT_NE(resolved.device, Device::DiskFile) << d.name;
  }
  // A device in a directory that does not exist: the path is not found.
  EXPECT_EQ(resolvePosixName("dir/Nul.x").error, HostError::PathNotFound);
  EXPECT_EQ(resolvePosixName("nullish").device, Device::DiskFile);
  const Variable printer("BRINMOSS_DEVICE_LPT1", "/tmp/printer");
  EXPECT_EQ(resolvePosixName("prn").path, "/tmp/printer");
  const Variable own("BRINMOSS_DEVICE_PRN", "/tmp/prn");
  EXPECT_EQ(resolvePosixName("prn").path, "/tmp/prn");
}

// The directory as DOS shows it: inside the mapping with the longest root
// (symbolic links resolved), else C:\; outside the depth is the real one.
TEST(PosixNames, ViewAsDosShowsIt) {
  TempDir dir;
  fs::create_directories("bbs/doors/tarnhold");
  fs::create_symlink(dir.path() / "bbs", "link");
  const std::string real = fs::canonical(dir.path()).string();
  ResolvedName resolved;
  const auto viewOf = [&](const char* name) {
    resolved = resolvePosixName(name);
    return resolved.refusal == 0 ? resolved.count.shown : resolved.reason;
  };
  fs::current_path("bbs/doors");
  EXPECT_EQ(viewOf("x"), "C:\\");
  EXPECT_EQ(
      resolved.count.depth,
      static_cast<std::size_t>(std::count(real.begin(), real.end(), '/')) + 2);
  {
    const Variable c("BRINMOSS_DRIVE_C", real);
    const Variable d("BRINMOSS_DRIVE_D", (dir.path() / "link").string());
    EXPECT_EQ(viewOf("x"), "D:\\doors");
    EXPECT_EQ(resolved.count.depth, 1u);
    EXPECT_EQ(viewOf("\\x"), "D:");
    EXPECT_EQ(viewOf("c:x"), "C:\\");
    EXPECT_EQ(resolved.count.depth, 0u);
    fs::current_path("tarnhold");
    EXPECT_EQ(viewOf("x"), "D:\\doors\\tarnhold");
    fs::current_path(real + "/bbs");
    EXPECT_EQ(viewOf("x"), "D:\\");
    fs::create_directories(real + "/bbsx");
    fs::current_path(real + "/bbsx");
    EXPECT_EQ(viewOf("x"), "C:\\bbsx");
    fs::current_path(dir.path());
  }
  EXPECT_EQ(viewOf("C:x"), "BRINMOSS_DRIVE_C is not set");
  const Variable missing("BRINMOSS_DRIVE_Q", "/no/such/dir");
  EXPECT_EQ(viewOf("Q:\\x"),
            "BRINMOSS_DRIVE_Q names no directory: /no/such/dir");
  const Variable file("BRINMOSS_DRIVE_F", (dir.path() / "link/x").string());
  dir.write("bbs/x", "a file");
  EXPECT_EQ(resolvePosixName("f:").refusal, 68);
  // A working directory that was removed: no current drive.
  fs::create_directories("gone");
  fs::current_path("gone");
  fs::remove(dir.path() / "gone");
  EXPECT_EQ(viewOf("x"), "the working directory no longer exists");
  fs::current_path(dir.path());
}

// Inside a mapping ".." is taken off the DOS path, so ".." never climbs
// out of the drive behind a symbolic link; a link that points out of the
// drive is followed, as the sysop laid it. Outside every mapping the real
// tree is climbed, as the host climbs it.
TEST(PosixNames, DotsInsideAMappingStayOnTheDrive) {
  TempDir dir;
  fs::create_directories("drive/door");
  fs::create_directories("drive/BBS");
  fs::create_symlink("..", "drive/door/link");  // C:\ from the door
  dir.write("top.txt", "above the drive");
  dir.write("drive/top.txt", "on the drive");
  dir.write("drive/BBS/BBSFILE.TXT", "bbs");
  dir.write("www/scores.ans", "outside the drive");
  fs::create_symlink(dir.path() / "www", "drive/door/display");
  const std::string real = fs::canonical(dir.path()).string();
  fs::current_path("drive/door");
  {
    const Variable c("BRINMOSS_DRIVE_C", real + "/drive");
    // C:\DOOR\TOP.TXT, not the file the link leads above.
    EXPECT_EQ(resolvePosixName("link\\..\\top.txt").path, "top.txt");
    EXPECT_EQ(resolvePosixName("link\\..\\..\\top.txt").path,
              real + "/drive/top.txt");
    EXPECT_EQ(resolvePosixName("C:\\NODIR\\..\\BBS\\BBSFILE.TXT").path,
              real + "/drive/BBS/BBSFILE.TXT");
    EXPECT_EQ(resolvePosixName("..\\top.txt").path, real + "/drive/top.txt");
    EXPECT_EQ(resolvePosixName("..\\..\\top.txt").refusal, 64);
    EXPECT_EQ(resolvePosixName("DISPLAY\\SCORES.ANS").path,
              "display/scores.ans");
  }
  // No mapping: the kernel climbs from the link's target.
  EXPECT_EQ(resolvePosixName("link\\..\\top.txt").path, "link/../top.txt");
  fs::current_path(dir.path());
}

// A link that leads nowhere is no directory: what stands behind it is a
// path not found, for a file and for a device alike.
TEST(PosixNames, DanglingLinkAsADirectory) {
  TempDir dir;
  fs::create_symlink("nowhere", "dangling");
  EXPECT_EQ(resolvePosixName("dangling\\roster.txt").error,
            HostError::PathNotFound);
  EXPECT_EQ(resolvePosixName("dangling\\NUL").error, HostError::PathNotFound);
  EXPECT_EQ(resolvePosixName("DANGLING\\x").error, HostError::PathNotFound);
}

}  // namespace
}  // namespace brinmoss
