#include "textio/file_name.h"

#include <gtest/gtest.h>

#include "tests/support.h"

namespace brinmoss {
namespace {

TEST(FileName, ByteAndComponentRules) {
  for (const char* ok : {"roster.txt", "C:\\BBS\\SCORES.ANS", "c:scores",
                         "a b.c", "dir/sub\\x.y", "./x", "../x", "x.", "SCRN",
                         "\xe9t\xe9.txt", "/tmp/r"}) {
    EXPECT_EQ(checkNameBytes(ok), 0) << ok;
  }
  for (const char* bad :
       {"a\"b",  "a+b",      "a,b", "ab:c",   "a;b", "a<b",       "a=b",
        "a>b",   "a[b",      "a]b", "a|b",    "a*b", "a?b",       "1:x",
        "a.b.c", ".profile", "...", "d/.x/y", "..x", "tab\there", "\x1f"}) {
    EXPECT_EQ(checkNameBytes(bad), 64) << bad;
  }
}

// The 129 bytes count what DOS saw: what the host puts in front of the
// name (drive and directory, drive and colon, or nothing), then the name
// after its drive letter as written, ".." and all.
TEST(FileName, FullNameLimitCountsWhatDosSaw) {
  const struct {
    std::string name;
    DirectoryView dir;
    int status;
  } cases[] = {
      {std::string(126, 'a'), {"C:\\", 5}, 0},  // C:\ and 126 bytes
      {std::string(127, 'a'), {"C:\\", 5}, 64},
      {std::string(122, 'a'), {"C:\\BBS", 9}, 0},  // C:\BBS\ and 122
      {std::string(123, 'a'), {"C:\\BBS", 9}, 64},
      {"../" + std::string(123, 'a'), {"C:\\", 5}, 0},  // ".." counts
      {"../" + std::string(124, 'a'), {"C:\\", 5}, 64},
      {"/" + std::string(128, 'a'), {"", 0}, 0},  // a host path, as written
      {"/" + std::string(129, 'a'), {"", 0}, 64},
      {"\\" + std::string(126, 'a'), {"C:", 0}, 0},  // the drive in front
      {"\\" + std::string(127, 'a'), {"C:", 0}, 64},
      {"\\" + std::string(128, 'a'), {"C:", 0}, 64},
      {"C:\\" + std::string(126, 'a'), {"C:", 0}, 0},  // as written
      {"C:\\" + std::string(127, 'a'), {"C:", 0}, 64},
      {"C:" + std::string(126, 'a'), {"C:\\", 0}, 0},
      {"C:" + std::string(127, 'a'), {"C:", 0}, 0},
      {"C:" + std::string(127, 'a'), {"C:\\", 0}, 64},
      {"C:" + std::string(122, 'a'), {"C:\\BBS", 1}, 0},
      {"C:" + std::string(123, 'a'), {"C:\\BBS", 1}, 64},
      {"C:", {"C:\\", 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkFullName(c.name, c.dir), c.status)
        << c.name.size() << " bytes behind " << c.dir.shown;
  }
}

TEST(FileName, ClimbingStopsAtTheDepthGiven) {
  const DirectoryView two{"C:\\", 2};
  EXPECT_EQ(checkFullName("..\\..\\x", two), 0);
  EXPECT_EQ(checkFullName("..\\..\\..\\x", two), 64);
  EXPECT_EQ(checkFullName("a\\..\\..\\..\\x", two), 0);
  EXPECT_EQ(checkFullName(".\\..\\.\\..\\x", two), 0);
  const DirectoryView root{"", 0};
  EXPECT_EQ(checkFullName("/..", root), 64);
  EXPECT_EQ(checkFullName("/a/../x", root), 0);
  EXPECT_EQ(checkFullName("C:\\BBS\\..\\..\\x", {"C:", 0}), 64);
  EXPECT_EQ(checkFullName("C:..\\x", {"C:\\", 0}), 64);
}

// The name rules on a whole host: what a name means inside and outside a
// drive mapping, and what it counts.
TEST(ResolveName, DosViewOnTheHost) {
  const std::string deep =
      "/srv/bbs/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  const struct {
    std::string cwd;
    const char* drive;  // BRINMOSS_DRIVE_C, or nothing
    std::string name;
    int status;
  } cases[] = {
      {"/srv/bbs/door", "/srv/bbs", "..\\PLAYERS.DAT", -1},
      {"/srv/bbs/door", "/srv/bbs", "..\\..\\PLAYERS.DAT", 64},
      {"/srv/bbs/door", "/srv/bbs", "C:..\\..\\PLAYERS.DAT", 64},
      {"/srv/bbs/door", "/srv/bbs", "\\..\\PLAYERS.DAT", 64},
      {"/srv/bbs/door", "/srv/bbs", "/srv/../srv/bbs/x", -1},
      {"/srv/bbs/door", nullptr, "..\\..\\x", -1},  // the real tree
      {"/srv/bbs/door", nullptr, "..\\..\\..\\..\\x", 64},
      {"/srv/bbs/door", nullptr, "C:x", 68},
      {"/srv/bbs/door", nullptr, "\\" + std::string(128, 'a'), 64},
      {"/srv/bbs/door", nullptr, "/" + std::string(128, 'a'), -1},
      {"/srv/bbs/door", "/srv/bbs", "\\" + std::string(126, 'a'), -1},
      {"/srv/bbs/door", "/srv/bbs", "\\" + std::string(127, 'a'), 64},
      // From any depth below a mapping's root, the directory counts 64
      // bytes at most: C:, 64 bytes, a backslash and 62.
      {deep, "/srv/bbs", std::string(62, 'n'), -1},
      {deep, "/srv/bbs", std::string(63, 'n'), 64},
      {deep, nullptr, std::string(126, 'n'), -1},
      {"/srv/gone", "/srv/bbs", "x", 68},
      {"/srv/gone", "/srv/bbs", "C:\\x", -1},
  };
  for (const auto& c : cases) {
    test::MemRun r;
    r.mem.addDirectory("/srv/bbs/door");
    r.mem.addDirectory(deep);
    r.mem.cwd = c.cwd;
    if (c.drive != nullptr) r.mem.variables["BRINMOSS_DRIVE_C"] = c.drive;
    EXPECT_EQ(test::failureOf([&] {
                EXPECT_EQ(resolveName(r.host, c.name, CallSite::here()),
                          Device::DiskFile);
              }),
              c.status)
        << c.cwd << " " << c.name;
  }
}

TEST(ResolveName, SerialSpeedMustBeADecimalNumber) {
  test::MemRun r;
  for (const char* ok : {"COM1:", "COM1:9600,N,8,1", "com2: 1200 ,E",
                         "COM1:4294976896", "COM1:,N"}) {
    EXPECT_EQ(test::failureOf([&] {
                EXPECT_EQ(resolveName(r.host, ok, CallSite::here()),
                          namedDevice(ok));
              }),
              -1)
        << ok;
  }
  for (const char* bad :
       {"COM1:96O0", "COM1:-1", "COM2:+9600", "COM1:9 600", "COM1:0x10"}) {
    EXPECT_EQ(
        test::failureOf([&] { resolveName(r.host, bad, CallSite::here()); }),
        64)
        << bad;
  }
}

}  // namespace
}  // namespace brinmoss
