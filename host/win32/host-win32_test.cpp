#include "host/win32/host-win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::TempDir;
using test::Variable;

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

// The break key at the pause comes as a console control event (Ctrl+Break
// always does), not as input: it ends the wait as a key does.
TEST(Win32Host, BreakEventEndsThePause) {
  HANDLE in = consoleInput();
  if (in == INVALID_HANDLE_VALUE) {
    if (std::getenv("BRINMOSS_TEST_CONSOLE") != nullptr)
      FAIL() << "no console in a terminal";
    GTEST_SKIP() << "no console here";
  }
  const HANDLE oldIn = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, in);
  FlushConsoleInputBuffer(in);
  Win32Host host;
  host.disableBreak();
  std::atomic<bool> ended{false};
  std::thread pause([&] {
    host.readKey();
    ended = true;
  });
  // A key that ends the wait where the break event cannot.
  const auto pressQ = [&] {
    const INPUT_RECORD key[] = {keyEvent('Q', true), keyEvent('Q', false)};
    DWORD written = 0;
    WriteConsoleInputA(in, key, 2, &written);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  if (!sent) {
    // Wine's console on a Unix terminal sends no control events: what the
    // break key does there cannot be shown, only on Windows.
    pressQ();
    pause.join();
    host.restoreBreak();
    SetStdHandle(STD_INPUT_HANDLE, oldIn);
    CloseHandle(in);
    GTEST_SKIP() << "no console control event can be sent here (wine's "
                    "console on a Unix terminal sends none)";
  }
  const bool done =
      test::eventually([&] { return ended.load(); }, std::chrono::seconds(10));
  if (!done) {
    // A key ends it instead, so that the test never hangs.
    pressQ();
  }
  pause.join();
  host.restoreBreak();
  SetStdHandle(STD_INPUT_HANDLE, oldIn);
  CloseHandle(in);
  EXPECT_TRUE(done) << "the break event did not end the pause";
}

// CON and KYBD: as the roster open console input (the names test shows
// both become CONIN$), which must take the raw switch and give the keys
// typed: console input opens so that its mode can be set. The run's own
// console under wine is a Unix terminal's, so what a typist sees on a
// Windows console window (no echo) is not shown here.
TEST(Win32Host, ConsoleAsTheRosterReadsTheConsole) {
  HANDLE in = consoleInput();
  if (in == INVALID_HANDLE_VALUE) {
    if (std::getenv("BRINMOSS_TEST_CONSOLE") != nullptr)
      FAIL() << "no console in a terminal";
    GTEST_SKIP() << "no console here";
  }
  FlushConsoleInputBuffer(in);
  std::vector<INPUT_RECORD> typed;
  for (const char c : std::string("10\r")) {
    const WORD key = c == '\r' ? VK_RETURN : static_cast<WORD>(c);
    typed.push_back(keyEvent(key, true, c));
    typed.push_back(keyEvent(key, false, c));
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(in, typed.data(),
                                 static_cast<DWORD>(typed.size()), &written));
  Win32Host host;
  Handle roster = -1;
  ASSERT_EQ(host.openDevice("CONIN$", DeviceOpen{}, &roster), HostError::None);
  EXPECT_EQ(host.fileKind(roster), FileKind::CharDevice);
  const HostStatus raw = host.setRawMode(roster);
  EXPECT_TRUE(raw.ok()) << raw.words();
  std::string got;
  for (int k = 0; k < 3; ++k) {
    std::uint8_t byte = 0;
    std::size_t n = 0;
    if (host.read(roster, &byte, 1, &n) != HostError::None || n != 1) break;
    got += static_cast<char>(byte);
  }
  // Raw: the CR arrives as it is, with nothing added or echoed.
  EXPECT_EQ(got, "10\r");
  EXPECT_EQ(host.close(roster), HostError::None);
  CloseHandle(in);
}

// COM2 named without its colon (as AUX, COM1-COM4, PRN and LPT1-LPT3 can
// be) gets the write limit of COM2: as well: a port that nobody reads ends
// a write with what it took, as not ready (the run's "Device timeout").
// Run by tests/with_com2_pty.py, which puts wine's COM2 on a
// pseudo-terminal that it never reads. The printers get the same limit
// where Windows offers one; wine's printers (a Unix device or a print
// queue) keep no write timeouts, so that part cannot be shown here.
TEST(Win32Host, SerialPortWithoutItsColonTimesOut) {
  if (std::getenv("BRINMOSS_TEST_COM2_PTY") == nullptr)
    GTEST_SKIP() << "COM2 is not on a pseudo-terminal nobody reads";
  test::ShortDeviceTimeout<Win32Host> host;
  // Where the names put COM2 (a DOS device name, no colon).
  DeviceOpen how;
  how.forOutput = true;
  Handle handle = -1;
  const HostStatus opened = host.openDevice("\\\\.\\COM2", how, &handle);
  ASSERT_EQ(opened, HostError::None) << opened.words();
  std::atomic<int> result{-1};
  std::thread writer([&] {
    // One byte a transfer, as the channel hands a device its bytes.
    const std::uint8_t byte = 'x';
    HostError error = HostError::None;
    std::size_t taken = 1;
    for (int k = 0; k < 1 << 20 && error == HostError::None && taken == 1;
         ++k) {
      error = host.write(handle, &byte, 1, &taken).error();
    }
    result = static_cast<int>(error);
  });
  if (!test::eventually([&] { return result.load() >= 0; },
                        std::chrono::seconds(20))) {
    ADD_FAILURE() << "a write to COM2 never ended";
    std::_Exit(1);  // the writer is stuck in the system for good
  }
  writer.join();
  EXPECT_EQ(static_cast<HostError>(result.load()), HostError::NotReady);
  host.close(handle);
}

// A console device where the process has no console is a device the
// machine does not have: unavailable, as a missing DOS device is.
TEST(Win32Host, ConsoleWithoutAConsoleIsUnavailable) {
  HANDLE probe =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this process has a console";
  }
  Win32Host host;
  DeviceOpen out;
  out.forOutput = true;
  Handle handle = -1;
  EXPECT_EQ(host.openDevice("CONOUT$", out, &handle), HostError::UnknownUnit);
  EXPECT_EQ(host.openDevice("CONIN$", DeviceOpen{}, &handle),
            HostError::UnknownUnit);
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
  // The offset is the local fields less the instant.
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  FILETIME u;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &u));
  const long long offset = (ticks(b) - ticks(u)) / 10000000LL;
  EXPECT_LE(std::llabs(offset - r.utcOffset), 3LL);
  // Beyond what the system can show: the epoch.
  const ClockReading beyond = host.localTime(INT64_MAX);
  EXPECT_EQ(beyond.year, 1970);
  EXPECT_EQ(beyond.hour, 0);
}

}  // namespace
}  // namespace brinmoss
