#include "host/host-win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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

// The console's input, when the process can have one; records written
// there are what a typist's keys would give.
HANDLE consoleInput() {
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE && AllocConsole()) {
    in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
  }
  return in;
}

INPUT_RECORD keyEvent(WORD key, bool down, char text = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.uChar.AsciiChar = text;
  return record;
}

// A modifier alone does not end the pause; the key that ends it goes with
// its release, and a key typed after it is left for the next program.
TEST(Win32Host, PauseTakesOneWholeKey) {
  HANDLE in = consoleInput();
  if (in == INVALID_HANDLE_VALUE) {
    // Run inside a terminal (as the suite does under wine), a console is
    // there to be had.
    if (std::getenv("BRINMOSS_TEST_CONSOLE") != nullptr)
      FAIL() << "no console in a terminal";
    GTEST_SKIP() << "no console here";
  }
  const struct {
    const char* what;
    std::vector<INPUT_RECORD> keys;
  } cases[] = {
      {"Shift+A",
       {keyEvent(VK_SHIFT, true), keyEvent('A', true, 'A'),
        keyEvent('A', false, 'A'), keyEvent(VK_SHIFT, false)}},
      {"modifiers alone, then X",
       {keyEvent(VK_CONTROL, true), keyEvent(VK_CONTROL, false),
        keyEvent(VK_MENU, true), keyEvent(VK_MENU, false),
        keyEvent(VK_CAPITAL, true), keyEvent(VK_CAPITAL, false),
        keyEvent('X', true, 'x'), keyEvent('X', false, 'x')}},
      {"F1 held until it repeats",
       {keyEvent(VK_F1, true), keyEvent(VK_F1, true), keyEvent(VK_F1, false)}},
  };
  const HANDLE oldIn = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, in);
  for (const auto& c : cases) {
    FlushConsoleInputBuffer(in);
    std::vector<INPUT_RECORD> typed = c.keys;
    typed.push_back(keyEvent('B', true, 'b'));  // the next program's
    typed.push_back(keyEvent('B', false, 'b'));
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(in, typed.data(),
                                   static_cast<DWORD>(typed.size()), &written));
    ASSERT_EQ(written, typed.size());
    Win32Host host;
    host.readKey();
    DWORD left = 0;
    GetNumberOfConsoleInputEvents(in, &left);
    INPUT_RECORD rest[8] = {};
    DWORD read = 0;
    if (left > 0) ReadConsoleInputA(in, rest, 8, &read);
    std::string seen;
    for (DWORD k = 0; k < read; ++k) {
      const KEY_EVENT_RECORD& e = rest[k].Event.KeyEvent;
      seen += std::to_string(rest[k].EventType) + ":" +
              std::to_string(e.wVirtualKeyCode) + (e.bKeyDown ? "v " : "^ ");
    }
    // What a terminal's console adds of its own may follow.
    ASSERT_GE(read, 2u) << c.what << ": " << seen;
    EXPECT_EQ(rest[0].Event.KeyEvent.wVirtualKeyCode, 'B') << c.what << seen;
    EXPECT_TRUE(rest[0].Event.KeyEvent.bKeyDown) << c.what << seen;
    EXPECT_EQ(rest[1].Event.KeyEvent.wVirtualKeyCode, 'B') << c.what << seen;
    EXPECT_FALSE(rest[1].Event.KeyEvent.bKeyDown) << c.what << seen;
  }
  SetStdHandle(STD_INPUT_HANDLE, oldIn);
  CloseHandle(in);
}

class ShortLockWait : public Win32Host {
 protected:
  std::chrono::milliseconds lockWait() override {
    return std::chrono::milliseconds(300);
  }
};

// A board open for output is locked beyond its end: a viewer still reads
// it, and a second run waits, then fails with "Permission denied".
TEST(Win32Host, BoardLockStopsASecondRunNotAReader) {
  TempDir dir;
  dir.write("board.txt", "old board");
  Win32Host host;
  brinmoss::Run run(host);
  run.channel.openOutput("board.txt");
  HANDLE viewer =
      CreateFileA("board.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  char seen[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(viewer, seen, sizeof seen, &got, nullptr));
  EXPECT_EQ(std::string(seen, got), "old board");
  CloseHandle(viewer);
  ShortLockWait second;
  brinmoss::Run other(second);
  EXPECT_EQ(failureOf([&] { other.channel.openOutput("board.txt"); }), 70);
  run.channel.close();
  EXPECT_EQ(failureOf([&] {
              other.channel.openOutput("board.txt");
              other.channel.close();
            }),
            -1);
}

// The clock's instant, converted, is the system's local time now.
TEST(Win32Host, ClockIsTheLocalTimeOfTheInstant) {
  Win32Host host;
  const ClockReading r = host.localTime(host.readClock().seconds);
  SYSTEMTIME shown{};
  shown.wYear = static_cast<WORD>(r.year);
  shown.wMonth = static_cast<WORD>(r.month);
  shown.wDay = static_cast<WORD>(r.day);
  shown.wHour = static_cast<WORD>(r.hour);
  shown.wMinute = static_cast<WORD>(r.minute);
  shown.wSecond = static_cast<WORD>(r.second);
  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME a;
  FILETIME b;
  ASSERT_TRUE(SystemTimeToFileTime(&shown, &a));
  ASSERT_TRUE(SystemTimeToFileTime(&local, &b));
  const auto ticks = [](const FILETIME& t) {
    return static_cast<long long>(
        (static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
        t.dwLowDateTime);
  };
  EXPECT_LE(std::llabs(ticks(a) - ticks(b)), 30000000LL);  // 3 seconds
  // Beyond what the system can show: the epoch.
  const ClockReading beyond = host.localTime(INT64_MAX);
  EXPECT_EQ(beyond.year, 1970);
  EXPECT_EQ(beyond.hour, 0);
}

}  // namespace
}  // namespace brinmoss
