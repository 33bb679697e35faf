#include "textio/file_name.h"

#include <gtest/gtest.h>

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

TEST(FileName, FullNameLimitCountsTheCurrentDirectory) {
  const DirectoryView dir{"/tmp/x", 2};  // "/tmp/x/" puts 7 in front
  EXPECT_EQ(checkFullName(std::string(122, 'a'), dir), 0);
  EXPECT_EQ(checkFullName(std::string(123, 'a'), dir), 64);
  EXPECT_EQ(checkFullName("/" + std::string(128, 'a'), dir), 0);
  EXPECT_EQ(checkFullName("/" + std::string(129, 'a'), dir), 64);
  // Climbing is resolved before the length is measured.
  EXPECT_EQ(checkFullName("../" + std::string(124, 'a'), dir), 0);
  EXPECT_EQ(checkFullName("C:" + std::string(126, 'a'), {"C:\\", 0}), 0);
  EXPECT_EQ(checkFullName("C:" + std::string(127, 'a'), {"C:\\", 0}), 64);
}

TEST(FileName, ClimbingAboveTheRoot) {
  EXPECT_EQ(checkFullName("../../x", {"/tmp", 1}), 64);
  EXPECT_EQ(checkFullName("../x", {"/tmp", 1}), 0);
  EXPECT_EQ(checkFullName("/..", {"/tmp", 1}), 64);
  EXPECT_EQ(checkFullName("C:\\BBS\\..\\..\\x", {"C:\\", 0}), 64);
}

}  // namespace
}  // namespace brinmoss
