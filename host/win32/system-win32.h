// What the Win32 host's files share: the host's reasons for the system's
// errors, the conversion between OEM bytes and the system's wide form, the
// path that opens a disk file, and the break key's event.
#ifndef BRINMOSS_HOST_WIN32_SYSTEM_WIN32_H_
#define BRINMOSS_HOST_WIN32_SYSTEM_WIN32_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

// Why a call was refused (its system error), in the host's terms.
HostError fromWin32(DWORD error);
// A failed transfer: device conditions keep their own reason.
HostError transferError(DWORD error);
// `error` while doing `action` on `path`, in the system's words for its
// error `code`.
HostStatus win32Failure(HostError error, HostAction action,
                        std::string_view path, DWORD code);

// The wide form of OEM bytes, and back.
std::wstring wide(std::string_view text);
std::string oem(std::wstring_view text);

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

// The path that opens a disk file whatever its last component is called,
// and whatever its length.
std::wstring fullPathForm(const std::string& path);
std::wstring fullPathOf(const std::wstring& path);

// Set by the break key delivered as a console event (Ctrl+Break always
// is); the pause takes it as its key.
extern HANDLE breakPressed;

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_WIN32_SYSTEM_WIN32_H_
