// The built program on the real host: read-only and full file systems,
// read-only and immutable boards.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

TEST(Media, ReadOnlyAndFullFileSystems) {
  Workdir dir("media");
  dir.write("roster.txt", kRoster);
  fs::create_directories(dir / "mnt");
  const fs::path mnt = dir / "mnt";
  {
    // A read-only medium: the board is on a write-protected disk.
    dir.write("Brinmoss.CFG", config("roster.txt", "mnt/a.ans", "a.txt"));
    const int status =
        exitStatus(launch({.dir = dir.path(), .prepare = [&] {
                             return inPrivateTmpfs(mnt, "size=64k") &&
                                    mount(nullptr, mnt.c_str(), nullptr,
                                          MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                           }}));
    if (status == kNotAllowed)
      GTEST_SKIP() << "private mount namespaces are not allowed here";
    EXPECT_EQ(status, 70) << dir.read("stdout");
    EXPECT_NE(dir.read("stdout").find("Permission denied in module"),
              std::string::npos);
    // --verbose says that the medium is read-only.
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                                 .args = {"--verbose"},
                                 .prepare =
                                     [&] {
                                       return inPrivateTmpfs(mnt, "size=64k") &&
                                              mount(nullptr, mnt.c_str(),
                                                    nullptr,
                                                    MS_REMOUNT | MS_RDONLY,
                                                    nullptr) == 0;
                                     }})),
              70);
    EXPECT_NE(dir.errors().find(
                  "\nbrinmoss: 'mnt/a.ans': " + (mnt / "a.ans").string() +
                  " is on a read-only medium (a file system "
                  "mounted read-only, a write-protected disk): "
                  "mount it to be written, or name a board "
                  "elsewhere in Brinmoss.CFG\n"),
              std::string::npos)
        << dir.errors();
  }
  {
    // A full disk: a tmpfs of 4 KiB cannot take a board of 100 players.
    std::string roster;
    for (int k = 0; k < 100; ++k)
      roster += "100\r\nPlayer with a long name " + std::to_string(k) + "\r\n";
    dir.write("roster.txt", roster);
    const int status =
        exitStatus(launch({.dir = dir.path(), .prepare = [&] {
                             return inPrivateTmpfs(mnt, "size=4k");
                           }}));
    EXPECT_EQ(status, 61) << dir.read("stdout");
    EXPECT_NE(dir.read("stdout").find("Disk full in module"),
              std::string::npos);
  }
}

// A board the run may not write: a read-only file for a user without the
// right, and an immutable file (inside a private tmpfs, so that nothing
// outlives the test).
TEST(Media, ReadOnlyAndImmutableBoardsAreAccessErrors) {
  Workdir dir("access");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
  dir.write("ro.ans", "keep");
  fs::permissions(dir / "ro.ans", fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  const int readOnly =
      exitStatus(launch({.dir = dir.path(), .prepare = [] {
                           // Root may write any file: run as nobody.
                           return geteuid() != 0 ||
                                  (setgid(65534) == 0 && setuid(65534) == 0);
                         }}));
  EXPECT_EQ(readOnly, 75) << dir.read("stdout");
  EXPECT_EQ(dir.read("ro.ans"), "keep");
  EXPECT_FALSE(dir.exists("a.txt"));

  fs::create_directories(dir / "mnt");
  dir.write("Brinmoss.CFG", config("roster.txt", "mnt/i.ans", "a.txt"));
  const fs::path board = dir / "mnt/i.ans";
  const int immutable = exitStatus(
      launch({.dir = dir.path(), .prepare = [&] {
                if (!inPrivateTmpfs(dir / "mnt", "size=64k")) return false;
                std::ofstream(board) << "immutable";
                const int fd = open(board.c_str(), O_RDONLY);
                int flags = FS_IMMUTABLE_FL;
                return fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
              }}));
  if (immutable == kNotAllowed)
    GTEST_SKIP() << "immutable files in a private tmpfs are not allowed here";
  EXPECT_EQ(immutable, 75) << dir.read("stdout");
}

}  // namespace
}  // namespace brinmoss::e2e
