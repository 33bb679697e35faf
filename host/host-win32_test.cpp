#include "host/host-win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::failureOf;
using test::TempDir;

// The failure that opening `name` meets, or -1.
int openStatus(const char* name, bool output) {
  Win32Host host;
  brinmoss::Run run(host);
  return failureOf([&] {
    if (output) {
      run.channel.openOutput(name);
    } else {
      run.channel.openInput(name);
    }
    run.channel.close();
  });
}

TEST(Win32Host, RefusalsFromWin32Errors) {
  TempDir dir;
  dir.write("locked.txt", "x");
  fs::create_directories("adir");
  HANDLE exclusive = CreateFileA("locked.txt", GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(openStatus("locked.txt", false), 70);
  EXPECT_EQ(openStatus("locked.txt", true), 70);
  CloseHandle(exclusive);
  EXPECT_EQ(openStatus("locked.txt", false), -1);
  EXPECT_EQ(openStatus("missing.txt", false), 53);
  EXPECT_EQ(openStatus("nodir\\x.txt", false), 76);
  EXPECT_EQ(openStatus("nodir\\x.txt", true), 76);
  EXPECT_EQ(openStatus("adir", false), 75);
  EXPECT_EQ(openStatus("Q:\\x.txt", false), 68);
}

TEST(Win32Host, DeviceNamesAreHostDevices) {
  TempDir dir;
  Win32Host host;
  brinmoss::Run run(host);
  run.channel.openOutput("NUL");
  EXPECT_EQ(run.channel.device(), Device::HostDevice);
  run.channel.writeByte('x');
  run.channel.close();
  run.channel.openOutput("new.txt");
  EXPECT_EQ(run.channel.device(), Device::DiskFile);
  run.channel.close();
  EXPECT_TRUE(fs::exists("new.txt"));
}

}  // namespace
}  // namespace brinmoss
