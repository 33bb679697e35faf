// The Win32 host: what its calls report when they fail, its handles,
// and the process settings of a run.
#include "host/win32/host-win32.h"

#include <windows.h>

#include <string>
#include <utility>

#include "host/win32/system-win32.h"

namespace brinmoss {

// Turns Win32 error codes into the host's own reasons, keeps the table of open native handles, and
// applies the process's error mode and break handling. keep() enters an opened handle into three
// parallel vectors, and its index there is the Handle callers use; native(), fileKind() and
// pathOf() look it up again. Failures pass through fromWin32 or transferError into win32Failure,
// which joins reason, action, path and system code. The break handler and its event are
// process-wide, shared by all hosts.
HostError fromWin32(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return HostError::PathNotFound;
    case ERROR_FILE_NOT_FOUND:
      return HostError::FileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
      return HostError::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostError::SharingViolation;
    case ERROR_CANNOT_MAKE:
      return HostError::DirectoryFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::NoFreeHandle;
    case ERROR_WRITE_PROTECT:
      return HostError::WriteProtected;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return HostError::UnknownUnit;
    case ERROR_OUT_OF_PAPER:
      return HostError::OutOfPaper;
    case ERROR_WRITE_FAULT:
      return HostError::WriteFault;
    case ERROR_NOT_READY:
      return HostError::NotReady;
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return HostError::UnknownMedia;
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
      return HostError::DeviceFailed;
    default:
      return HostError::Refused;
  }
}

// A failed transfer: device conditions keep their own reason.
HostError transferError(DWORD error) {
  // Tested first because fromWin32 has no case for either full-disk code and would return Refused.
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return HostError::DiskFull;
  const HostError mapped = fromWin32(error);
  // ERROR_LOCK_VIOLATION, for example, maps to SharingViolation and is kept, so a lock conflict
  // stays distinct from a plain I/O failure.
  if (isDeviceFailure(mapped) || mapped == HostError::SharingViolation) {
    return mapped;
  }
  return HostError::IoFailed;
}

// Null until the first disableBreak, and still null if creating the event failed, so users must
// test it.
HANDLE breakPressed = nullptr;

namespace {

// The system calls this on a thread of its own. TRUE stops the default handler, which would end
// the process; FALSE passes close, logoff and shutdown events on.
BOOL WINAPI ignoreBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (breakPressed != nullptr) SetEvent(breakPressed);
  return TRUE;
}

}  // namespace

Win32Host::Win32Host() {
  // A failing device comes back as an error, never as a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32Host::~Win32Host() {
  for (void* handle : handles_) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

// The slot is emptied, not erased, because erasing would shift the index of every later handle.
// There is no range check: the handle must be one that keep() gave.
void Win32Host::discard(Handle handle) {
  const auto slot = static_cast<std::size_t>(handle);
  CloseHandle(handles_[slot]);
  handles_[slot] = nullptr;
  paths_[slot].clear();
  kinds_[slot] = FileKind::Other;
}

void* Win32Host::native(Handle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) {
    return INVALID_HANDLE_VALUE;
  }
  return handles_[static_cast<std::size_t>(handle)];
}

// Takes over `opened` either way: on success the table owns it, on failure it is closed here and
// `*handle` is left untouched.
HostStatus Win32Host::keep(void* opened, const std::string& path,
                           Handle* handle) {
  // FILE_TYPE_UNKNOWN is a failure only when the call set an error; a
  // file that cannot say what it is is not opened.
  SetLastError(NO_ERROR);
  const DWORD type =
      seamFails(HostAction::Facts) ? FILE_TYPE_UNKNOWN : GetFileType(opened);
  // The error is read before CloseHandle, which could overwrite it.
  if (const DWORD error = GetLastError();
      type == FILE_TYPE_UNKNOWN && error != NO_ERROR) {
    CloseHandle(opened);
    return win32Failure(transferError(error), HostAction::Facts, path, error);
  }
  // All three vectors grow together, so one index fits each; with two slots present, the new
  // handle is 2.
  handles_.push_back(opened);
  paths_.push_back(path);
  kinds_.push_back(type == FILE_TYPE_DISK   ? FileKind::Regular
                   : type == FILE_TYPE_CHAR ? FileKind::CharDevice
                   : type == FILE_TYPE_PIPE ? FileKind::Fifo
                                            : FileKind::Other);
  *handle = static_cast<Handle>(handles_.size() - 1);
  return {};
}

FileKind Win32Host::fileKind(Handle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= kinds_.size())
    return FileKind::Other;
  return kinds_[static_cast<std::size_t>(handle)];
}

const std::string& Win32Host::pathOf(Handle handle) const {
  // Static, so that the returned reference outlives the call.
  static const std::string none;
  if (handle < 0 || static_cast<std::size_t>(handle) >= paths_.size())
    return none;
  return paths_[static_cast<std::size_t>(handle)];
}

HostStatus Win32Host::failedTransfer(HostAction action, Handle handle,
                                     unsigned long error) const {
  return win32Failure(transferError(error), action, pathOf(handle), error);
}

bool Win32Host::seamFails(HostAction action) {
  const unsigned long error = injectedError(action);
  if (error == 0) return false;
  // Callers that read GetLastError then take the same path as for a real failure.
  SetLastError(error);
  return true;
}

namespace {

std::string systemWords(long code) {
  char* text = nullptr;
  // The system allocates the buffer, hence the address of `text` and the LocalFree. Inserts are
  // ignored because no arguments are supplied for them.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                     FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0,
                                 reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      n > 0 ? std::string(text, n) : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied", which can stand inside a longer sentence.
  while (!message.empty() && (message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

HostStatus win32Failure(HostError error, HostAction action,
                        std::string_view path, DWORD code) {
  return HostStatus(error, action, path, static_cast<long>(code), systemWords);
}

unsigned Win32Host::version() { return 0x0A00; }

int Win32Host::deviceTimeoutMs() { return kDeviceTimeoutMs; }

void Win32Host::disableBreak() {
  // Made before the handler is registered, so that the handler finds it. It is a manual-reset
  // event: once set, it stays set until something resets it.
  if (breakPressed == nullptr)
    breakPressed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(ignoreBreak, TRUE);
  breakDisabled_ = true;
}

void Win32Host::restoreBreak() {
  if (breakDisabled_) SetConsoleCtrlHandler(ignoreBreak, FALSE);
  breakDisabled_ = false;
}

}  // namespace brinmoss
