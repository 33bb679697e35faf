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

// The 129 bytes count what DOS saw: the directory as DOS shows it, then
// the name as written, ".." and all.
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
      {"/" + std::string(128, 'a'), {"C:\\BBS", 9}, 0},  // as written
      {"/" + std::string(129, 'a'), {"C:\\BBS", 9}, 64},
      {"C:\\" + std::string(126, 'a'), {"C:\\DEEP", 9}, 0},
      {"C:\\" + std::string(127, 'a'), {"C:\\DEEP", 9}, 64},
      {"C:" + std::string(126, 'a'), {"C:\\", 0}, 0},
      {"C:" + std::string(127, 'a'), {"C:\\", 0}, 64},
      {"C:", {"C:\\", 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkFullName(c.name, c.dir), c.status)
        << c.name.size() << " bytes behind " << c.dir.shown;
  }
}

TEST(FileName, ClimbingFollowsTheRealDirectory) {
  // DOS shows C:\ (no mapping holds the directory), the real one is two
  // deep: ".." climbs twice.
  const DirectoryView dir{"C:\\", 2};
  EXPECT_EQ(checkFullName("..\\..\\x", dir), 0);
  EXPECT_EQ(checkFullName("..\\..\\..\\x", dir), 64);
  EXPECT_EQ(checkFullName("a\\..\\..\\..\\x", dir), 0);
  EXPECT_EQ(checkFullName("/..", dir), 64);
  EXPECT_EQ(checkFullName("/a/../x", dir), 0);
  EXPECT_EQ(checkFullName("C:\\BBS\\..\\..\\x", {"C:\\", 0}), 64);
  EXPECT_EQ(checkFullName("C:..\\x", {"C:\\", 0}), 64);
}

TEST(FileName, DriveLetters) {
  const std::pair<const char*, char> cases[] = {
      {"C:", 'C'}, {"c:x", 'C'}, {"z:\\a", 'Z'}, {"a:", 'A'}, {"C", 0},
      {"1:x", 0},  {"@:x", 0},   {":x", 0},      {"CC:", 0},  {"", 0},
  };
  for (const auto& [name, drive] : cases)
    EXPECT_EQ(driveOf(name), drive) << name;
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
