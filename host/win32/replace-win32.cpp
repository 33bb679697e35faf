// What replacing a file whole asks of Win32: a file's identity and
// attributes, an exclusive create, the replace and the delete.
#include <windows.h>

#include <string>

#include "host/host_path.h"
#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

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

// A medium with no room left for a new entry or its bytes: writing out a
// board that exists fails with "Disk full" at every step.
bool fullMedium(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// The attributes a new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

HostStatus Win32Host::fileFacts(Handle handle, FileFacts* facts) {
  HANDLE h = native(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || seamFails(HostAction::Facts) ||
      !GetFileInformationByHandle(h, &info))
    return failedTransfer(HostAction::Facts, handle, GetLastError());
  *facts = factsOf(info, h);
  return {};
}

HostStatus Win32Host::pathFacts(const std::string& path, FileFacts* facts) {
  const std::wstring full = fullPathForm(path);
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h =
      seamFails(HostAction::Facts)
          ? INVALID_HANDLE_VALUE
          : CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kAll, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return win32Failure(refusalAt(full, error), HostAction::Facts, path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  const DWORD error = GetLastError();
  if (known) *facts = factsOf(info, h);
  CloseHandle(h);
  if (!known)
    return win32Failure(transferError(error), HostAction::Facts, path, error);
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
  return {};
}

HostStatus Win32Host::createNew(const std::string& stem, const FileFacts* like,
                                Handle* handle, std::string* made) {
  const DWORD attributes = like != nullptr ? like->mode & kKeptAttributes : 0;
  const std::string own = stem + "." + std::to_string(GetCurrentProcessId());
  for (int attempt = 0;; ++attempt) {
    const std::string path =
        attempt == 0 ? own : own + "-" + std::to_string(attempt);
    // No delete sharing: another run's removeLeftovers cannot take it.
    const std::wstring full = fullPathForm(path);
    HANDLE created =
        seamFails(HostAction::Create)
            ? INVALID_HANDLE_VALUE
            : CreateFileW(full.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_NEW,
                          attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS && attempt < 100) continue;
      return win32Failure(
          fullMedium(error) ? HostError::DiskFull : refusalAt(full, error),
          HostAction::Create, path, error);
    }
    *made = path;
    return keep(created, path, handle);
  }
}

void Win32Host::removeLeftovers(const std::string& stem) {
  const std::string folder =
      stem.substr(0, nameStart(stem, NameFlavor::Windows));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(fullPathForm(stem + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      DeleteFileW(fullPathForm(folder + oem(found.cFileName)).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

HostStatus Win32Host::replaceFile(const std::string& from,
                                  const std::string& to) {
  const std::wstring source = fullPathForm(from);
  const std::wstring target = fullPathForm(to);
  DWORD error = 0;
  // A viewer that holds the old file without delete sharing: asked first,
  // since a refused ReplaceFileW can leave a file of its own behind.
  HANDLE probe = INVALID_HANDLE_VALUE;
  if (seamFails(HostAction::Replace)) {
    error = GetLastError();
  } else if ((probe = CreateFileW(
                  target.c_str(), DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr)) ==
                 INVALID_HANDLE_VALUE &&
             GetLastError() == ERROR_SHARING_VIOLATION) {
    error = ERROR_SHARING_VIOLATION;
  } else if ((probe == INVALID_HANDLE_VALUE || CloseHandle(probe)) &&
             ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return {};
  } else {
    error = GetLastError();
    // No old file: the new one takes the name.
    if (error == ERROR_FILE_NOT_FOUND) {
      if (MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING))
        return {};
      error = GetLastError();
    }
  }
  // Another holder (a viewer) has the old file open without delete
  // sharing: its new content goes into it in place.
  const bool held = error == ERROR_SHARING_VIOLATION ||
                    error == ERROR_ACCESS_DENIED ||
                    error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                    error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  return win32Failure(fullMedium(error) ? HostError::DiskFull
                      : held            ? HostError::NotReplaceable
                                        : fromWin32(error),
                      HostAction::Replace, to, error);
}

HostStatus Win32Host::removeNew(const std::string& path) {
  if (!seamFails(HostAction::Remove) && DeleteFileW(fullPathForm(path).c_str()))
    return {};
  const DWORD error = GetLastError();
  return win32Failure(fromWin32(error), HostAction::Remove, path, error);
}

}  // namespace brinmoss
