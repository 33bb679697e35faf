#include "host/diagnostics.h"

namespace brinmoss {

// Windows has no journal stream; a file's owner is not looked up there.
bool streamIsJournal(std::FILE*) { return false; }

std::string fileOwner(const std::string&) { return ""; }

}  // namespace brinmoss
