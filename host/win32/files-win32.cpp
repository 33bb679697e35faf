// The Win32 host's files: opening, reading, writing, cutting, locking
// and closing, by host path.
#include <windows.h>

#include <string>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

HostError Win32Host::open(const std::wstring& path, unsigned long access,
                          unsigned long disposition, Handle* handle,
                          unsigned long* systemError, bool shareDelete) {
  // The default sharing of DOS files: others may read and write.
  HANDLE opened =
      CreateFileW(path.c_str(), access,
                  FILE_SHARE_READ | FILE_SHARE_WRITE |
                      (shareDelete ? FILE_SHARE_DELETE : 0),
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    // Read at once: any later call may change it.
    const DWORD error = GetLastError();
    if (systemError != nullptr) *systemError = error;
    lastError_ = error;
    lastReason_.clear();
    return refusalAt(path, error);
  }
  *handle = keep(opened);
  return HostError::None;
}

HostError Win32Host::openRead(const std::string& path, Handle* handle) {
  return open(fullPathForm(path), GENERIC_READ, OPEN_EXISTING, handle);
}

HostError Win32Host::openWrite(const std::string& path, Handle* handle) {
  return open(fullPathForm(path), GENERIC_WRITE, OPEN_EXISTING, handle, nullptr,
              true);
}

HostError Win32Host::createFile(const std::string& path) {
  Handle created = -1;
  DWORD systemError = 0;
  const HostError error = open(fullPathForm(path), GENERIC_WRITE, CREATE_NEW,
                               &created, &systemError);
  if (error == HostError::None) return close(created);
  if (systemError == ERROR_FILE_EXISTS) return HostError::None;
  return error;
}

HostError Win32Host::read(Handle handle, std::uint8_t* buffer,
                          std::size_t count, std::size_t* got) {
  DWORD n = 0;
  if (!ReadFile(native(handle), buffer, static_cast<DWORD>(count), &n,
                nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
      *got = 0;
      return HostError::None;
    }
    return failedTransfer(error);
  }
  *got = n;
  return HostError::None;
}

HostError Win32Host::write(Handle handle, const std::uint8_t* bytes,
                           std::size_t count, std::size_t* taken) {
  DWORD n = 0;
  const BOOL ok =
      WriteFile(native(handle), bytes, static_cast<DWORD>(count), &n, nullptr);
  *taken = n;
  if (!ok) {
    const DWORD error = GetLastError();
    // A full disk takes fewer bytes than given.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      lastError_ = error;
      return HostError::None;
    }
    // A device that reports its own timeout is not ready as well.
    if (error == ERROR_SEM_TIMEOUT || error == ERROR_TIMEOUT) {
      lastError_ = error;
      return HostError::NotReady;
    }
    return failedTransfer(error);
  }
  // A serial port or printer that took less than given ran into its write
  // timeout (a device keeps timeouts only when it is one).
  COMMTIMEOUTS timeouts{};
  if (n < count && GetCommTimeouts(native(handle), &timeouts)) {
    // What it still holds would leave whenever the line frees up.
    PurgeComm(native(handle), PURGE_TXABORT | PURGE_TXCLEAR);
    lastError_ = ERROR_SEM_TIMEOUT;
    return HostError::NotReady;
  }
  return HostError::None;
}

HostError Win32Host::truncateHere(Handle handle) {
  HANDLE h = native(handle);
  if (GetFileType(h) != FILE_TYPE_DISK) return HostError::None;
  return SetEndOfFile(h) ? HostError::None : failedTransfer(GetLastError());
}

HostError Win32Host::seekEnd(Handle handle) {
  HANDLE h = native(handle);
  if (GetFileType(h) != FILE_TYPE_DISK) return HostError::None;
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, nullptr, FILE_END)
             ? HostError::None
             : failedTransfer(GetLastError());
}

HostError Win32Host::lockFile(Handle handle) {
  HANDLE h = native(handle);
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(lockWait().count());
  for (;;) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &at)) {
      return HostError::None;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      // A file system that keeps no locks: the board is written unlocked.
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return HostError::None;
      return failedTransfer(error);
    }
    if (GetTickCount64() >= deadline) {
      lastError_ = error;
      return HostError::SharingViolation;
    }
    Sleep(50);
  }
}

HostError Win32Host::close(Handle handle) {
  HANDLE h = native(handle);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return HostError::IoFailed;
  if (auto saved = savedModes_.find(handle); saved != savedModes_.end()) {
    SetConsoleMode(h, saved->second);
    savedModes_.erase(saved);
  }
  handles_[static_cast<std::size_t>(handle)] = nullptr;
  return CloseHandle(h) ? HostError::None : failedTransfer(GetLastError());
}

}  // namespace brinmoss
