// The Win32 file system as the name rules ask about it: variables,
// directories, the kind of a path, the forms that open it.
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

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

namespace {

// A full path without the "\\?\" form's prefix.
std::wstring withoutPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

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

HostStatus Win32Host::linkTarget(const std::string& path, std::string* target) {
  // The file the path reaches, links followed, as the system names it:
  // the new file is made beside the file a link names, so the link stays.
  HANDLE named =
      CreateFileW(fullPathForm(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named != INVALID_HANDLE_VALUE) {
    const std::optional<std::wstring> final = filled([&](wchar_t* b, DWORD n) {
      return GetFinalPathNameByHandleW(named, b, n, VOLUME_NAME_DOS);
    });
    CloseHandle(named);
    if (final) {
      std::wstring plain = *final;
      if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        plain = L"\\\\" + plain.substr(8);
      } else if (plain.rfind(L"\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
      }
      *target = oem(plain);
      return {};
    }
  }
  // Where the system cannot say: the last component as the directory
  // spells it, so that the file put in its place keeps the name's case.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(fullPathForm(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *target = path;
    return {};
  }
  FindClose(search);
  const std::size_t cut = path.find_last_of("\\/:");
  *target = path.substr(0, cut == std::string::npos ? 0 : cut + 1) +
            oem(found.cFileName);
  return {};
}

}  // namespace brinmoss
