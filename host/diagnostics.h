// What only --verbose asks of the machine, beside the host calls of a run:
// whether a stream is the journal, and who owns a file.
#ifndef BRINMOSS_HOST_DIAGNOSTICS_H_
#define BRINMOSS_HOST_DIAGNOSTICS_H_

#include <cstdio>
#include <string>

namespace brinmoss {

// True when `stream` is the journal's stream: the environment variable
// JOURNAL_STREAM holds its device and inode as "st_dev:st_ino" in
// decimal. Always false where there is no journal.
bool streamIsJournal(std::FILE* stream);

// The user name of the owner of the regular file at `hostPath` (its
// number when it has no name); "" when that is not known.
std::string fileOwner(const std::string& hostPath);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_DIAGNOSTICS_H_
