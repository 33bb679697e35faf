// The Win32 host's files: opening, reading, writing, cutting, locking
// and closing, by host path.
#include <windows.h>

#include <string>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

HostStatus Win32Host::open(const std::string& path, const std::wstring& opens,
                           unsigned long access, unsigned long disposition,
                           Handle* handle, unsigned long* systemError,
                           bool shareDelete) {
  const HostAction action =
      disposition == CREATE_NEW ? HostAction::Create : HostAction::Open;
  // The default sharing of DOS files: others may read and write.
  HANDLE opened =
      seamFails(action)
          ? INVALID_HANDLE_VALUE
          : CreateFileW(opens.c_str(), access,
                        FILE_SHARE_READ | FILE_SHARE_WRITE |
                            (shareDelete ? FILE_SHARE_DELETE : 0),
                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    // Read at once: any later call may change it.
    const DWORD error = GetLastError();
    if (systemError != nullptr) *systemError = error;
    return win32Failure(refusalAt(opens, error), action, path, error);
  }
  return keep(opened, path, handle);
}

HostStatus Win32Host::openRead(const std::string& path, Handle* handle) {
  return open(path, fullPathForm(path), GENERIC_READ, OPEN_EXISTING, handle);
}

HostStatus Win32Host::openWrite(const std::string& path, Handle* handle) {
  const std::wstring full = fullPathForm(path);
  // A file with the read-only attribute is refused, as the system refuses
  // it to every account (wine run by root would open it): the board is
  // then neither replaced nor written in place.
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
          FILE_ATTRIBUTE_READONLY) {
    return win32Failure(HostError::AccessDenied, HostAction::Open, path,
                        ERROR_ACCESS_DENIED);
  }
  return open(path, full, GENERIC_WRITE, OPEN_EXISTING, handle, nullptr, true);
}

HostStatus Win32Host::createFile(const std::string& path) {
  Handle created = -1;
  DWORD systemError = 0;
  HostStatus status = open(path, fullPathForm(path), GENERIC_WRITE, CREATE_NEW,
                           &created, &systemError);
  if (status.ok()) return close(created);
  if (systemError == ERROR_FILE_EXISTS) return {};
  return status;
}

HostStatus Win32Host::read(Handle handle, std::uint8_t* buffer,
                           std::size_t count, std::size_t* got) {
  DWORD n = 0;
  if (seamFails(HostAction::Read) ||
      !ReadFile(native(handle), buffer, static_cast<DWORD>(count), &n,
                nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
      *got = 0;
      return {};
    }
    return failedTransfer(HostAction::Read, handle, error);
  }
  *got = n;
  return {};
}

HostStatus Win32Host::write(Handle handle, const std::uint8_t* bytes,
                            std::size_t count, std::size_t* taken) {
  DWORD n = 0;
  const BOOL ok =
      !seamFails(HostAction::Write) &&
      WriteFile(native(handle), bytes, static_cast<DWORD>(count), &n, nullptr);
  *taken = n;
  if (!ok) {
    const DWORD error = GetLastError();
    // A device that reports its own timeout is not ready as well.
    if (error == ERROR_SEM_TIMEOUT || error == ERROR_TIMEOUT) {
      return win32Failure(HostError::NotReady, HostAction::Write,
                          pathOf(handle), error);
    }
    // A full disk keeps its own reason (transferError).
    return failedTransfer(HostAction::Write, handle, error);
  }
  // A serial port or printer that took less than given ran into its write
  // timeout (a device keeps timeouts only when it is one).
  COMMTIMEOUTS timeouts{};
  if (n < count && GetCommTimeouts(native(handle), &timeouts)) {
    // What it still holds would leave whenever the line frees up.
    PurgeComm(native(handle), PURGE_TXABORT | PURGE_TXCLEAR);
    return win32Failure(HostError::NotReady, HostAction::Write, pathOf(handle),
                        ERROR_SEM_TIMEOUT);
  }
  return {};
}

HostStatus Win32Host::truncateHere(Handle handle) {
  HANDLE h = native(handle);
  if (fileKind(handle) != FileKind::Regular) return {};
  if (seamFails(HostAction::Cut) || !SetEndOfFile(h))
    return failedTransfer(HostAction::Cut, handle, GetLastError());
  return {};
}

HostStatus Win32Host::seekEnd(Handle handle) {
  HANDLE h = native(handle);
  if (fileKind(handle) != FileKind::Regular) return {};
  LARGE_INTEGER zero{};
  if (seamFails(HostAction::Seek) ||
      !SetFilePointerEx(h, zero, nullptr, FILE_END))
    return failedTransfer(HostAction::Seek, handle, GetLastError());
  return {};
}

HostStatus Win32Host::lockFile(Handle handle) {
  HANDLE h = native(handle);
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(lockWait().count());
  bool waiting = false;
  for (;;) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    if (!seamFails(HostAction::Lock) &&
        LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &at)) {
      return {};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      // A file system that keeps no locks: the board is written unlocked.
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return {};
      return failedTransfer(HostAction::Lock, handle, error);
    }
    if (GetTickCount64() >= deadline) {
      return win32Failure(HostError::SharingViolation, HostAction::Lock,
                          pathOf(handle), error);
    }
    if (!waiting) {
      waiting = true;
      lockWaitBegins();
    }
    Sleep(50);
  }
}

HostStatus Win32Host::close(Handle handle) {
  HANDLE h = native(handle);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return HostError::IoFailed;
  if (auto saved = savedModes_.find(handle); saved != savedModes_.end()) {
    SetConsoleMode(h, saved->second);
    savedModes_.erase(saved);
  }
  const auto slot = static_cast<std::size_t>(handle);
  handles_[slot] = nullptr;
  DWORD error = 0;
  if (seamFails(HostAction::Close)) {
    error = GetLastError();
    CloseHandle(h);
  } else if (!CloseHandle(h)) {
    error = GetLastError();
  }
  HostStatus status;
  if (error != 0) status = failedTransfer(HostAction::Close, handle, error);
  paths_[slot].clear();
  kinds_[slot] = FileKind::Other;
  return status;
}

}  // namespace brinmoss
