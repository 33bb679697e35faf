// The directory a run starts in, on the real host: entered once, or the
// system's words for why it cannot be.
#include "host/working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support.h"

namespace brinmoss {
namespace {

namespace fs = std::filesystem;

TEST(WorkingDirectory, EnteredOrRefusedInTheSystemsWords) {
  // Back in its own directory, and gone, at the end.
  const test::TempDir dir;
  const fs::path base = dir.path();
  dir.write("door/.keep", "");
  dir.write("file", "x");
  EXPECT_EQ(changeWorkingDirectory((base / "door").string().c_str()), nullptr);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), base / "door"));
  // Relative to the directory entered.
  EXPECT_EQ(changeWorkingDirectory(".."), nullptr);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), base));
  for (const char* refused : {"missing", "file"}) {
    const char* reason = changeWorkingDirectory(refused);
    ASSERT_NE(reason, nullptr) << refused;
    const std::string words = reason;
    EXPECT_FALSE(words.empty()) << refused;
    EXPECT_EQ(words.find('\n'), std::string::npos) << words;
    EXPECT_NE(words.back(), '.') << words;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), base));
  }
#ifndef _WIN32
  EXPECT_STREQ(changeWorkingDirectory("missing"), "No such file or directory");
  EXPECT_STREQ(changeWorkingDirectory("file"), "Not a directory");
#endif
}

}  // namespace
}  // namespace brinmoss
