#include <windows.h>

#include "host/win32/host-win32.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

PathReport Win32Diagnostics::describePath(const std::string& hostPath) {
  PathReport facts;
  const DWORD attributes = GetFileAttributesW(fullPathForm(hostPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    facts.known =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return facts;
  }
  facts.known = true;
  facts.exists = true;
  facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts.readOnlyAttribute =
      facts.regular && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return facts;
}

}  // namespace brinmoss
