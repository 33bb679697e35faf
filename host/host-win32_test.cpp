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
  EXPECT_EQ(run.channel.kind(), Device::HostDevice);
  run.channel.writeByte('x');
  run.channel.close();
  run.channel.openOutput("new.txt");
  EXPECT_EQ(run.channel.kind(), Device::DiskFile);
  run.channel.close();
  EXPECT_TRUE(fs::exists("new.txt"));
  // Creating a file that exists already leaves it as it is.
  dir.write("old.txt", "kept");
  EXPECT_EQ(host.createFile("old.txt"), HostError::None);
  EXPECT_EQ(dir.read("old.txt"), "kept");
}

// A name's bytes 128 to 255 are the DOS code page's: the file a DOS
// configuration named is the file that opens.
TEST(Win32Host, NamesAreInTheOemCodePage) {
  TempDir dir;
  const char name[] = "\x82t\x82.txt";  // "été" in code page 437
  wchar_t wide[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(CP_OEMCP, 0, name, -1, wide, MAX_PATH), 0);
  wchar_t ansi[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, name, -1, ansi, MAX_PATH), 0);
  if (std::wstring(wide) == ansi)
    GTEST_SKIP() << "the OEM and ANSI code pages agree on these bytes here";
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "1\r\n", 3, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(openStatus(name, false), -1);
  // A board named so replaces that file rather than making another.
  EXPECT_EQ(openStatus(name, true), -1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
}

}  // namespace
}  // namespace brinmoss
