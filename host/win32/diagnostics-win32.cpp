#include <windows.h>

#include "host/diagnostics.h"
#include "host/win32/system-win32.h"

namespace brinmoss {

// Windows has no journal stream.
bool streamIsJournal(std::FILE*) { return false; }

// Whether the path is a file or a folder, and a file's read-only
// attribute; owners and rights are not looked up here, so no hint speaks
// of them.
PathReport describePath(const std::string& hostPath) {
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

// A run on Windows walks no tree.
TreeFacts rootTreeFacts(const std::string&) { return {}; }

std::string runUser() { return ""; }

}  // namespace brinmoss
