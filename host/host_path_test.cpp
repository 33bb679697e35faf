#include "host/host_path.h"

#include <gtest/gtest.h>

namespace brinmoss {
namespace {

TEST(HostPath, FolderAndNameOfEachForm) {
  struct Case {
    const char* path;
    NameFlavor flavor;
    const char* folder;
    const char* name;
  };
  constexpr NameFlavor kPosix = NameFlavor::Posix;
  constexpr NameFlavor kWindows = NameFlavor::Windows;
  const Case cases[] = {
      {"SCORES.ANS", kPosix, ".", "SCORES.ANS"},
      {"", kPosix, ".", ""},
      {"/SCORES.ANS", kPosix, "/", "SCORES.ANS"},
      {"/", kPosix, "/", ""},
      {"/srv/bbs/SCORES.ANS", kPosix, "/srv/bbs", "SCORES.ANS"},
      {"out/a.ans", kPosix, "out", "a.ans"},
      // A backslash is a byte of a POSIX name.
      {"/srv/a\\b.ans", kPosix, "/srv", "a\\b.ans"},
      {"C:\\BBS\\SCORES.ANS", kWindows, "C:\\BBS", "SCORES.ANS"},
      {"C:\\SCORES.ANS", kWindows, "C:\\", "SCORES.ANS"},
      {"C:SCORES.ANS", kWindows, "C:", "SCORES.ANS"},
      {"\\SCORES.ANS", kWindows, "\\", "SCORES.ANS"},
      {"C:/BBS/SCORES.ANS", kWindows, "C:/BBS", "SCORES.ANS"},
      {"\\\\server\\share\\a.ans", kWindows, "\\\\server\\share", "a.ans"},
      {"SCORES.ANS", kWindows, ".", "SCORES.ANS"},
  };
  for (const Case& c : cases) {
    // For "/" the name begins at 1, the path's own length; substr accepts that position and gives
    // the empty name the table expects.
    const std::string_view path = c.path;
    // Streaming the path tells which row failed, as the rows share these two checks.
    EXPECT_EQ(folderOf(path, c.flavor), c.folder) << c.path;
    EXPECT_EQ(path.substr(nameStart(path, c.flavor)), c.name) << c.path;
  }
  // The system's wide form on Windows, by the same rule.
  EXPECT_EQ(folderOf(std::wstring_view(L"\\\\?\\C:\\a.ans"), kWindows),
            L"\\\\?\\C:\\");
  // Here the last separator follows "BBS", not the colon, so it is dropped; in the case above it
  // follows "C:" and stays.
  EXPECT_EQ(folderOf(std::wstring_view(L"\\\\?\\C:\\BBS\\a.ans"), kWindows),
            L"\\\\?\\C:\\BBS");
}

}  // namespace
}  // namespace brinmoss
