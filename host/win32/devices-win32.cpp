// The Win32 host's devices and serial ports: the open with its write
// limit and settings, the raw switch, a byte waiting on a port.
#include <windows.h>

#include <string>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

namespace {

// A serial port or printer that takes nothing ends a write after
// `timeoutMs`, with what it did take; reads wait as before. A device that
// keeps no timeouts (the console, the null device, a printer that Windows
// offers none for) is left as it is.
void limitWrites(HANDLE device, int timeoutMs) {
  COMMTIMEOUTS timeouts{};
  if (GetCommTimeouts(device, &timeouts)) {
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    SetCommTimeouts(device, &timeouts);
  }
}

}  // namespace

HostStatus Win32Host::openDevice(const std::string& path, const DeviceOpen& how,
                                 Handle* handle) {
  // Console input's mode (raw transfer) can be set only through a handle
  // that may also write.
  const bool consoleInput =
      CompareStringOrdinal(wide(path).c_str(), -1, L"CONIN$", -1, TRUE) ==
      CSTR_EQUAL;
  const DWORD access = how.serialPort || consoleInput
                           ? GENERIC_READ | GENERIC_WRITE
                       : how.forOutput ? GENERIC_WRITE
                                       : GENERIC_READ;
  DWORD systemError = 0;
  HostStatus opened =
      open(path, wide(path), access, OPEN_EXISTING, handle, &systemError);
  // A port's name may stand for a file this user may use one way only.
  if (opened == HostError::AccessDenied && how.serialPort) {
    Handle oneWay = -1;
    if (open(path, wide(path), how.forOutput ? GENERIC_WRITE : GENERIC_READ,
             OPEN_EXISTING, &oneWay)
            .ok()) {
      const bool file = fileKind(oneWay) == FileKind::Regular;
      discard(oneWay);
      if (file)
        return how.forOutput ? openWrite(path, handle) : openRead(path, handle);
    }
  }
  // A file in a device's place (an override may name one) opens as a file
  // does: by its full path form, shared for its replacement.
  if (opened.ok() && fileKind(*handle) == FileKind::Regular) {
    discard(*handle);
    return how.forOutput ? openWrite(path, handle) : openRead(path, handle);
  }
  if (!opened.ok()) {
    // A device the machine does not have (a console where there is none
    // included) is unavailable.
    const HostError error = opened.error();
    if (error == HostError::SharingViolation ||
        error == HostError::AccessDenied || isDeviceFailure(error))
      return opened;
    return win32Failure(HostError::UnknownUnit, HostAction::Open, path,
                        systemError);
  }
  HANDLE h = native(*handle);
  limitWrites(h, deviceTimeoutMs());
  if (how.serialPort) {
    DCB settings{};
    settings.DCBlength = sizeof settings;
    const std::string text(how.options);
    if (GetCommState(h, &settings) && !text.empty() &&
        BuildCommDCBA(text.c_str(), &settings)) {
      SetCommState(h, &settings);
    }
  }
  return {};
}

bool Win32Host::isConsoleDevice(Handle handle) {
  DWORD mode = 0;
  return GetConsoleMode(native(handle), &mode) != 0;
}

// ReadFile and WriteFile never translate bytes; console input keeps no
// line editing, echo or processed keys until the handle closes.
HostStatus Win32Host::setRawMode(Handle handle) {
  HANDLE h = native(handle);
  DWORD mode = 0;
  DWORD events = 0;
  if (!GetConsoleMode(h, &mode) || !GetNumberOfConsoleInputEvents(h, &events))
    return {};  // not console input: nothing to switch
  if (savedModes_.count(handle) == 0) savedModes_[handle] = mode;
  if (!SetConsoleMode(
          h, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT)))
    return failedTransfer(HostAction::Switch, handle, GetLastError());
  return {};
}

HostStatus Win32Host::byteWaiting(Handle handle, bool* waiting) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(native(handle), &errors, &status)) {
    return failedTransfer(HostAction::Wait, handle, GetLastError());
  }
  *waiting = status.cbInQue > 0;
  return {};
}

}  // namespace brinmoss
