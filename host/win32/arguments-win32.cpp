#include <windows.h>

#include <string>
#include <string_view>

#include "host/win32/host-win32.h"

namespace brinmoss {

// The program's arguments come in the ANSI code page; the host's paths are
// OEM bytes, as a DOS configuration's names are. A character the OEM code
// page lacks becomes one no path holds, so that the open fails.
std::string Win32Host::argumentPath(std::string_view argument) {
  if (argument.empty()) return {};
  const int size = static_cast<int>(argument.size());
  const int n =
      MultiByteToWideChar(CP_ACP, 0, argument.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, argument.data(), size, wide.data(), n);
  const int m = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    n, nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), n,
                      path.data(), m, nullptr, nullptr);
  return path;
}

}  // namespace brinmoss
