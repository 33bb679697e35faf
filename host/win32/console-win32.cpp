// The Win32 host's console and keys: standard output, the screen, the
// pause for one key.
#include <windows.h>

#include <string_view>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

void Win32Host::writeConsole(std::string_view bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n,
                   nullptr) ||
        n == 0) {
      return;  // lost: the console never ends a run
    }
    bytes.remove_prefix(n);
  }
}

bool Win32Host::stdinIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool Win32Host::stdoutIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void Win32Host::clearScreen() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  const DWORD cells =
      static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD written = 0;
  FillConsoleOutputCharacterA(out, ' ', cells, home, &written);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &written);
  SetConsoleCursorPosition(out, home);
}

void Win32Host::shortPause() { Sleep(50); }

void Win32Host::discardKeys() {
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

namespace {

// Keys that only change what another key means; pressed alone they are
// not a key.
bool isModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Whether the record after the key `key` belongs to it: its repeats and
// its release, the release of any key held with it, and events that are
// no key at all. Another key pressed belongs to the next program.
bool belongsToKey(const INPUT_RECORD& record, WORD key) {
  if (record.EventType != KEY_EVENT) return true;
  const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
  return event.wVirtualKeyCode == key || !event.bKeyDown;
}

}  // namespace

void Win32Host::readKey() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool console = GetConsoleMode(in, &saved) != 0;
  // Without processed input, Ctrl-C arrives as a key like any other.
  if (console) SetConsoleMode(in, 0);
  INPUT_RECORD record;
  DWORD n = 0;
  WORD key = 0;
  // The break key comes as a console event, not as input: it ends the wait
  // too. One pressed before the pause is discarded as typed keys are.
  if (breakPressed != nullptr) ResetEvent(breakPressed);
  const HANDLE waited[] = {in, breakPressed};
  const DWORD waitedFor = breakPressed != nullptr ? 2 : 1;
  while (WaitForMultipleObjects(waitedFor, waited, FALSE, INFINITE) ==
             WAIT_OBJECT_0 &&
         ReadConsoleInputA(in, &record, 1, &n) && n == 1) {
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && event.bKeyDown &&
        !isModifier(event.wVirtualKeyCode)) {
      key = event.wVirtualKeyCode;
      break;
    }
  }
  // The key is taken with its release, so that nothing of it reaches the
  // next program. Each wait is bounded: a release that never comes does
  // not hold the run, and after the release only what is already there is
  // taken.
  bool released = false;
  while (key != 0 &&
         WaitForSingleObject(in, released ? 0 : 1000) == WAIT_OBJECT_0) {
    if (!PeekConsoleInputA(in, &record, 1, &n) || n != 1) break;
    if (!belongsToKey(record, key)) break;
    ReadConsoleInputA(in, &record, 1, &n);
    if (record.EventType == KEY_EVENT && !record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.wVirtualKeyCode == key) {
      released = true;
    }
  }
  if (console) SetConsoleMode(in, saved);
}

}  // namespace brinmoss
