// The Win32 file system as the name rules ask about it: variables,
// directories, the kind of a path, the forms that open it.
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_path.h"
#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

namespace {

// How a character without a byte in the DOS code page is carried: "<U+",
// four hex digits of its UTF-16 unit, ">". "<" passes no DOS name rule
// and stands in no Windows file name, so the form is never a name's own.
constexpr std::string_view kUnitOpen = "<U+";
constexpr std::size_t kUnitForm = 8;  // "<U+0142>"

void appendWide(std::wstring& out, std::string_view bytes) {
  if (bytes.empty()) return;
  const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, 0);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()),
                      out.data() + at, n);
}

// The unit of a "<U+XXXX>" form at the start of `text`; nothing when
// `text` does not begin with one.
std::optional<wchar_t> unitAt(std::string_view text) {
  if (text.size() < kUnitForm ||
      text.substr(0, kUnitOpen.size()) != kUnitOpen ||
      text[kUnitForm - 1] != '>')
    return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = kUnitOpen.size(); i < kUnitForm - 1; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<wchar_t>(value);
}

// The OEM byte of `unit` when the code page holds it exactly; nothing when
// it holds none, or only a near one (no best fit).
std::optional<char> oemByte(wchar_t unit) {
  if (unit == L'<') return std::nullopt;  // carried, so that "<U+" is ours
  char bytes[4];
  BOOL inexact = FALSE;
  const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, &unit, 1,
                                    bytes, sizeof bytes, nullptr, &inexact);
  if (n != 1 || inexact) return std::nullopt;
  return bytes[0];
}

}  // namespace

// OEM bytes in the system's wide form, every "<U+XXXX>" as its unit.
std::wstring wide(std::string_view text) {
  std::wstring out;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(kUnitOpen, from);
    if (at == std::string_view::npos) {
      appendWide(out, text.substr(from));
      return out;
    }
    const std::optional<wchar_t> unit = unitAt(text.substr(at));
    appendWide(out, text.substr(from, at - from + (unit ? 0 : 1)));
    if (unit) out += *unit;
    from = at + (unit ? kUnitForm : 1);
  }
}

// The system's wide form in OEM bytes, exactly: a unit the code page does
// not hold is carried as "<U+XXXX>", never mapped to a near character
// ("doorł" is not "doorl"), and wide() gives it back to the system as it
// was.
std::string oem(std::wstring_view text) {
  if (text.empty()) return {};
  BOOL inexact = FALSE;
  const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, &inexact);
  if (!inexact && n > 0 && text.find(L'<') == std::wstring_view::npos) {
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(),
                        static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
  }
  std::string out;
  for (const wchar_t unit : text) {
    if (const std::optional<char> byte = oemByte(unit)) {
      out += *byte;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto value = static_cast<unsigned>(unit);
    out += kUnitOpen;
    for (int shift = 12; shift >= 0; shift -= 4)
      out += kHex[(value >> shift) & 0xF];
    out += '>';
  }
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
  // As the system names it: the drive it was entered by is the current
  // drive, whatever folder that drive stands for.
  std::wstring full = withoutPrefix(fullPathOf(*cwd));
  if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
    full.pop_back();
  const DWORD attributes = GetFileAttributesW(fullPathForm(oem(full)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::nullopt;
  return oem(full);
}

namespace {

// Whether `path` is a folder, links followed to what they lead to.
bool isFolder(const std::wstring& path) {
  HANDLE h = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder the run may not open is there all the same.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
           error != ERROR_INVALID_NAME && error != ERROR_BAD_PATHNAME;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = GetFileInformationByHandle(h, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(h);
  return folder;
}

}  // namespace

HostError refusalAt(const std::wstring& path, DWORD error) {
  const HostError refusal = fromWin32(error);
  if (refusal != HostError::FileNotFound) return refusal;
  // A bare name is the working directory's.
  if (nameStart(path, NameFlavor::Windows) == 0) return refusal;
  return isFolder(folderOf(path, NameFlavor::Windows))
             ? refusal
             : HostError::PathNotFound;
}

PathKind Win32Host::kindOf(const std::string& path) {
  const std::wstring full = fullPathForm(path);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? PathKind::Missing
               : PathKind::Other;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return PathKind::Other;
  // A link to a folder counts as what it leads to: one that leads nowhere
  // is no folder.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !isFolder(full))
    return PathKind::Other;
  return PathKind::Directory;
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
  *target = path.substr(0, nameStart(path, NameFlavor::Windows)) +
            oem(found.cFileName);
  return {};
}

}  // namespace brinmoss
