#include "host/win32/host-win32.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

namespace brinmoss {

namespace {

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
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return HostError::DiskFull;
  const HostError mapped = fromWin32(error);
  if (isDeviceFailure(mapped) || mapped == HostError::SharingViolation) {
    return mapped;
  }
  return HostError::IoFailed;
}

// The wide form of OEM bytes, and back.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_OEMCP, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n);
  return out;
}

std::string oem(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_OEMCP, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

// A call that fills a buffer of wide characters and says how many it
// needs when the buffer is too small.
template <typename Call>
std::optional<std::wstring> filled(Call call) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, L'\0');
  }
}

// A full path without the "\\?\" form's prefix.
std::wstring withoutPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// The path that opens a disk file whatever its last component is called,
// and whatever its length.
std::wstring fullPathForm(const std::string& path) {
  std::wstring full = wide(path);
  for (wchar_t& c : full) c = c == L'/' ? L'\\' : c;
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  // The prefix takes a full path only; a relative one goes as it is.
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return full;
  return L"\\\\?\\" + full;
}

std::wstring fullPathOf(const std::wstring& path) {
  const std::optional<std::wstring> full = filled([&](wchar_t* b, DWORD n) {
    return GetFullPathNameW(path.c_str(), n, b, nullptr);
  });
  return full ? *full : path;
}

// Set by the break key delivered as a console event (Ctrl+Break always
// is); the pause takes it as its key.
HANDLE breakPressed = nullptr;

BOOL WINAPI ignoreBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (breakPressed != nullptr) SetEvent(breakPressed);
  return TRUE;
}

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

Win32Host::Win32Host() {
  // A failing device comes back as an error, never as a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32Host::~Win32Host() {
  for (void* handle : handles_) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

void* Win32Host::native(Handle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) {
    return INVALID_HANDLE_VALUE;
  }
  return handles_[static_cast<std::size_t>(handle)];
}

std::vector<std::pair<std::string, std::string>> Win32Host::variables(
    std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> found;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return found;
  const std::wstring wanted = wide(prefix);
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos || equals + 1 == text.size() ||
        text.size() < wanted.size() ||
        CompareStringOrdinal(text.data(), static_cast<int>(wanted.size()),
                             wanted.data(), static_cast<int>(wanted.size()),
                             TRUE) != CSTR_EQUAL)
      continue;
    found.emplace_back(oem(text.substr(0, equals)),
                       oem(text.substr(equals + 1)));
  }
  FreeEnvironmentStringsW(block);
  return found;
}

std::optional<std::string> Win32Host::realDirectory(const std::string& path) {
  std::wstring full = wide(path);
  for (wchar_t& c : full) c = c == L'/' ? L'\\' : c;
  full = fullPathOf(full);
  const std::wstring opened = fullPathForm(oem(full));
  const DWORD attributes = GetFileAttributesW(opened.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::nullopt;
  // Links and junctions resolved, where the system can say.
  HANDLE dir = CreateFileW(
      opened.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return oem(full);
  const std::optional<std::wstring> final = filled([&](wchar_t* b, DWORD n) {
    return GetFinalPathNameByHandleW(dir, b, n, 0);
  });
  CloseHandle(dir);
  return oem(final ? withoutPrefix(*final) : full);
}

std::optional<std::string> Win32Host::workingDirectory() {
  const std::optional<std::wstring> cwd =
      filled([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
  if (!cwd) return std::nullopt;
  return realDirectory(oem(*cwd));
}

PathKind Win32Host::kindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(fullPathForm(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? PathKind::Missing
               : PathKind::Other;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory
                                                      : PathKind::Other;
}

std::optional<std::string> Win32Host::driveDirectory(char drive) {
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return std::nullopt;
  // The current directory of the drive, as the system keeps it.
  const wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'.', L'\0'};
  const std::optional<std::wstring> dir = filled([&](wchar_t* b, DWORD n) {
    return GetFullPathNameW(relative, n, b, nullptr);
  });
  return oem(dir ? *dir : std::wstring(root));
}

HostError Win32Host::failed(HostError error, std::string reason) {
  lastError_ = 0;
  lastReason_ = std::move(reason);
  return error;
}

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
    return fromWin32(error);
  }
  *handle = keep(opened);
  return HostError::None;
}

Handle Win32Host::keep(void* opened) {
  handles_.push_back(opened);
  return static_cast<Handle>(handles_.size() - 1);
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

HostError Win32Host::openDevice(const std::string& path, const DeviceOpen& how,
                                Handle* handle) {
  const DWORD access = how.serialPort  ? GENERIC_READ | GENERIC_WRITE
                       : how.forOutput ? GENERIC_WRITE
                                       : GENERIC_READ;
  if (const HostError error = open(wide(path), access, OPEN_EXISTING, handle);
      error != HostError::None) {
    // A device the machine does not have (a console where there is none
    // included) is unavailable.
    if (error == HostError::SharingViolation ||
        error == HostError::AccessDenied || isDeviceFailure(error))
      return error;
    return HostError::UnknownUnit;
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
  return HostError::None;
}

HostError Win32Host::isCharDevice(Handle handle, bool* isDevice) {
  // FILE_TYPE_UNKNOWN is a failure only when the call set an error.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(native(handle));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    lastError_ = GetLastError();
    return HostError::IoFailed;
  }
  *isDevice = type == FILE_TYPE_CHAR;
  return HostError::None;
}

bool Win32Host::isConsoleDevice(Handle handle) {
  DWORD mode = 0;
  return GetConsoleMode(native(handle), &mode) != 0;
}

// ReadFile and WriteFile never translate bytes; console input keeps no
// line editing, echo or processed keys until the handle closes.
HostError Win32Host::setRawMode(Handle handle) {
  HANDLE h = native(handle);
  DWORD mode = 0;
  DWORD events = 0;
  if (!GetConsoleMode(h, &mode) || !GetNumberOfConsoleInputEvents(h, &events))
    return HostError::None;  // not console input: nothing to switch
  if (savedModes_.count(handle) == 0) savedModes_[handle] = mode;
  if (!SetConsoleMode(
          h, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT)))
    return failedTransfer(GetLastError());
  return HostError::None;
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

HostError Win32Host::byteWaiting(Handle handle, bool* waiting) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(native(handle), &errors, &status)) {
    return failedTransfer(GetLastError());
  }
  *waiting = status.cbInQue > 0;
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
  bool waiting = false;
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
    if (!waiting) {
      waiting = true;
      lockWaitBegins();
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

namespace {

FileFacts factsOf(const BY_HANDLE_FILE_INFORMATION& info, HANDLE handle) {
  FileFacts facts;
  facts.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.links = info.nNumberOfLinks;
  facts.mode = info.dwFileAttributes;
  facts.volume = info.dwVolumeSerialNumber;
  facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                info.nFileIndexLow;
  return facts;
}

// The attributes a new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

HostError Win32Host::fileFacts(Handle handle, FileFacts* facts) {
  HANDLE h = native(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
    return failedTransfer(GetLastError());
  *facts = factsOf(info, h);
  return HostError::None;
}

HostError Win32Host::pathFacts(const std::string& path, FileFacts* facts) {
  const std::wstring full = fullPathForm(path);
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lastError_ = error;
    lastReason_.clear();
    return fromWin32(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  const DWORD error = GetLastError();
  if (known) *facts = factsOf(info, h);
  CloseHandle(h);
  if (!known) return failedTransfer(error);
  if (facts->regular) {
    // Delete access is refused while another holder shares no delete.
    HANDLE probe = CreateFileW(full.c_str(), DELETE, kAll, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      facts->heldOpen = GetLastError() == ERROR_SHARING_VIOLATION;
    } else {
      CloseHandle(probe);
    }
  }
  return HostError::None;
}

std::string Win32Host::linkTarget(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(fullPathForm(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  const std::size_t cut = path.find_last_of("\\/:");
  return path.substr(0, cut == std::string::npos ? 0 : cut + 1) +
         oem(found.cFileName);
}

HostError Win32Host::createNew(const std::string& path, const FileFacts& like,
                               Handle* handle) {
  const DWORD attributes = like.mode & kKeptAttributes;
  HANDLE created = CreateFileW(
      fullPathForm(path).c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      CREATE_NEW, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
      nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lastError_ = error;
    lastReason_.clear();
    return fromWin32(error);
  }
  *handle = keep(created);
  return HostError::None;
}

HostError Win32Host::replaceFile(const std::string& from,
                                 const std::string& to) {
  const std::wstring source = fullPathForm(from);
  const std::wstring target = fullPathForm(to);
  if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
      MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return HostError::None;
  }
  const DWORD error = GetLastError();
  lastError_ = error;
  lastReason_.clear();
  return fromWin32(error);
}

HostError Win32Host::removeFile(const std::string& path) {
  if (DeleteFileW(fullPathForm(path).c_str())) return HostError::None;
  const DWORD error = GetLastError();
  lastError_ = error;
  lastReason_.clear();
  return fromWin32(error);
}

HostError Win32Host::failedTransfer(unsigned long error) {
  lastError_ = error;
  lastReason_.clear();
  return transferError(error);
}

std::string Win32Host::lastFailure() {
  if (lastError_ == 0) return lastReason_;
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, lastError_, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 ? std::string(text, n)
                              : "system error " + std::to_string(lastError_);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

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

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsTo1970 = 11644473600;

}  // namespace

ClockInstant Win32Host::readClock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
      now.dwLowDateTime);
  return {ticks / kTicksPerSecond - kSecondsTo1970,
          static_cast<int>(ticks % kTicksPerSecond / 100000)};
}

ClockReading Win32Host::localTime(std::int64_t seconds) {
  ClockReading reading;  // 01-01-1970 00:00:00
  // What a FILETIME can hold and a SYSTEMTIME can show (years to 30827).
  constexpr std::int64_t kLast = 910692730085;
  if (seconds < -kSecondsTo1970 || seconds > kLast) return reading;
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds + kSecondsTo1970) * kTicksPerSecond;
  FILETIME instant;
  instant.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  instant.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&instant, &utc)) return reading;
  SYSTEMTIME local;
  const bool isLocal = SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  const SYSTEMTIME& shown = isLocal ? local : utc;
  // The offset: the local fields read as if they were UTC, less the
  // instant. Whole seconds, within a day either way.
  FILETIME localAsUtc;
  if (isLocal && SystemTimeToFileTime(&local, &localAsUtc)) {
    const std::int64_t localTicks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(localAsUtc.dwHighDateTime) << 32) |
        localAsUtc.dwLowDateTime);
    const std::int64_t offset =
        (localTicks - static_cast<std::int64_t>(ticks)) / kTicksPerSecond;
    if (offset > -86400 && offset < 86400)
      reading.utcOffset = static_cast<int>(offset);
  }
  reading.year = shown.wYear;
  reading.month = shown.wMonth;
  reading.day = shown.wDay;
  reading.hour = shown.wHour;
  reading.minute = shown.wMinute;
  reading.second = shown.wSecond;
  return reading;
}

unsigned Win32Host::version() { return 0x0A00; }

int Win32Host::deviceTimeoutMs() { return kDeviceTimeoutMs; }

void Win32Host::disableBreak() {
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
