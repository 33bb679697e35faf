// The built program on the real host: drive mappings and deep working
// directories.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

TEST(Drives, DriveMappedToAMissingDirectoryIsUnavailable) {
  for (const char* name :
       {"Q:\\ROSTER.TXT", "q:roster.txt", "Q:\\NO\\SUCH\\X", "Q:"}) {
    Workdir dir("nodrive");
    dir.write("Brinmoss.CFG", config(name, "a.ans", "a.txt"));
    EXPECT_EQ(
        exitStatus(launch({.dir = dir.path(),
                           .env = {{"BRINMOSS_DRIVE_Q", "/no/such/dir"}}})),
        68)
        << name;
  }
}

// The 129-byte limit counts what DOS would have seen, not the POSIX
// working directory; ".." still climbs the real tree.
TEST(Drives, RunsFromADeepDirectory) {
  Workdir top("deep");
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') +
                           "/" + std::string(60, 'f');
  const fs::path door = top / deep;
  fs::create_directories(door / "data");
  ASSERT_GE(door.string().size(), 117u);
  std::ofstream(door / "data" / "ROSTER.TXT", std::ios::binary) << kRoster;
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config("data\\ROSTER.TXT", "..\\a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch({.dir = door})), 0);
  EXPECT_TRUE(fs::exists(door.parent_path() / "a.ans"));

  // Inside a mapped drive the directory below its root counts as DOS held
  // it, 64 bytes at most: Brinmoss.CFG opens 180 bytes below C:\, and a
  // name counts behind C: and those 64 bytes.
  const std::string longest(62, 'r');
  std::ofstream(door / longest, std::ios::binary) << kRoster;
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config(longest, "a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door, .env = {{"BRINMOSS_DRIVE_C", top.path()}}})),
            0);
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config(longest + "r", "a.ans", "a.txt");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door, .env = {{"BRINMOSS_DRIVE_C", top.path()}}})),
            64);
  std::ofstream(door / "Brinmoss.CFG", std::ios::binary)
      << config("roster.txt", "a.ans", "a.txt");
  std::ofstream(door / "roster.txt", std::ios::binary) << kRoster;
  // A mapping with a longer root (here through a symbolic link) wins.
  fs::create_symlink(door, top / "door");
  EXPECT_EQ(exitStatus(launch(
                {.dir = door,
                 .env = {{"BRINMOSS_DRIVE_C", top.path()},
                         {"BRINMOSS_DRIVE_D", (top / "door").string()}}})),
            0);
}

// Inside a drive mapping the current drive is the mapped one: "\" is its
// root, "C:name" stands behind its current directory, ".." stops at its
// root; a name beginning with "/" stays a path of the host.
TEST(Drives, InsideAMappingNamesMeanWhatTheyMeantOnThatDrive) {
  Workdir top("inside");
  const fs::path bbs = top / "srv/bbs";
  fs::create_directories(bbs / "door");
  top.write("srv/bbs/PLAYERS.DAT", kRoster);
  top.write("srv/PLAYERS.DAT", "10\r\nWrong\r\n");
  top.write("PLAYERS.DAT", "10\r\nWrong\r\n");
  const auto run = [&](const std::string& roster, const std::string& ansi,
                       const std::string& plain) {
    top.write("srv/bbs/door/Brinmoss.CFG", config(roster, ansi, plain));
    return exitStatus(launch(
        {.dir = bbs / "door", .env = {{"BRINMOSS_DRIVE_C", bbs.string()}}}));
  };
  EXPECT_EQ(run("\\PLAYERS.DAT", "C:A.ANS", "..\\B.TXT"), 0);
  EXPECT_NE(top.read("srv/bbs/door/A.ANS").find("Alice"), std::string::npos);
  EXPECT_NE(top.read("srv/bbs/B.TXT").find("Alice"), std::string::npos);
  EXPECT_FALSE(top.exists("srv/bbs/A.ANS"));
  EXPECT_EQ(run("C:..\\PLAYERS.DAT", "c:\\door\\c.ans", "C:\\D.TXT"), 0);
  EXPECT_TRUE(top.exists("srv/bbs/door/c.ans"));
  EXPECT_TRUE(top.exists("srv/bbs/D.TXT"));
  // Above C:\ there is nothing to climb to.
  EXPECT_EQ(run("..\\..\\PLAYERS.DAT", "a.ans", "a.txt"), 64);
  EXPECT_EQ(run("\\..\\PLAYERS.DAT", "a.ans", "a.txt"), 64);
  EXPECT_NE(top.read("srv/bbs/door/stdout").find("Bad file name in module"),
            std::string::npos);
  // Another mapped drive: behind its root.
  fs::create_directories(top / "other");
  top.write("srv/bbs/door/Brinmoss.CFG",
            config("\\PLAYERS.DAT", "D:F.ANS", "d:\\F.TXT"));
  EXPECT_EQ(exitStatus(launch(
                {.dir = bbs / "door",
                 .env = {{"BRINMOSS_DRIVE_C", bbs.string()},
                         {"BRINMOSS_DRIVE_D", (top / "other").string()}}})),
            0);
  EXPECT_TRUE(top.exists("other/F.ANS"));
  EXPECT_TRUE(top.exists("other/F.TXT"));
  // The sysop's own absolute path, climbing the real tree.
  const std::string absolute = (bbs / "door/../PLAYERS.DAT").string();
  EXPECT_EQ(run(absolute, (top / "e.ans").string(), "e.txt"), 0);
  EXPECT_TRUE(top.exists("e.ans"));
  EXPECT_NE(top.read("srv/bbs/door/e.txt").find("Alice"), std::string::npos);
}

// A DOS device stays a device once "." and ".." come off its name, inside
// a mapping as outside: nothing is created in the door's directory.
TEST(Drives, DeviceNamesStayDevicesOnceTheDotsAreOff) {
  Workdir top("dotdevice");
  fs::create_directories(top / "bbs/door");
  top.write("bbs/door/PLAYERS.DAT", kRoster);
  const auto run = [&](const char* ansi, const char* plain, bool mapped) {
    top.write("bbs/door/Brinmoss.CFG", config("PLAYERS.DAT", ansi, plain));
    std::vector<std::pair<std::string, std::string>> env;
    if (mapped) env = {{"BRINMOSS_DRIVE_C", (top / "bbs").string()}};
    return exitStatus(launch({.dir = top / "bbs/door", .env = env}));
  };
  EXPECT_EQ(run("NUL\\.", "nul.txt\\.", true), 0);
  EXPECT_EQ(run("NUL\\x\\..", "C:NUL\\.", true), 0);
  EXPECT_EQ(run("NUL\\.", "nul.txt\\x\\..", false), 0);
  for (const char* left : {"NUL", "nul", "nul.txt", "x"})
    EXPECT_FALSE(top.exists(std::string("bbs/door/") + left)) << left;
}

}  // namespace
}  // namespace brinmoss::e2e
