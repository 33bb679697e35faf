#include <windows.h>

#include <cstdio>

#include "host/working_directory.h"

namespace brinmoss {

// The arguments come in the ANSI code page, which the system's own
// directory call reads.
const char* changeWorkingDirectory(const char* directory) {
  if (SetCurrentDirectoryA(directory)) return nullptr;
  static char words[512];
  const DWORD error = GetLastError();
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, words, sizeof words, nullptr);
  if (n == 0) {
    std::snprintf(words, sizeof words, "system error %lu",
                  static_cast<unsigned long>(error));
    return words;
  }
  while (n > 0 && (words[n - 1] == '\n' || words[n - 1] == '\r' ||
                   words[n - 1] == '.' || words[n - 1] == ' '))
    words[--n] = '\0';
  return words;
}

}  // namespace brinmoss
