// What only --verbose asks of the machine, beside the host calls of a run:
// whether a stream is the journal, who owns a file and what it allows.
#ifndef BRINMOSS_HOST_DIAGNOSTICS_H_
#define BRINMOSS_HOST_DIAGNOSTICS_H_

#include <cstdio>
#include <string>

namespace brinmoss {

// True when `stream` is the journal's stream: the environment variable
// JOURNAL_STREAM holds its device and inode as "st_dev:st_ino" in
// decimal. Always false where there is no journal.
bool streamIsJournal(std::FILE* stream);

// What the machine says of a host path, for hints only.
struct PathReport {
  bool known = false;  // false: nothing could be found out
  bool exists = false;
  bool regular = false;  // a regular file
  bool directory = false;
  std::string owner;         // the owner's user name (its number without one)
  bool ownerIsUser = false;  // the run's own user owns it
  unsigned mode = 0;         // the permission bits
  bool readable = false;     // by the run's own user
  bool writable = false;     // by the run's own user (a folder: new entries)
  bool readOnlyAttribute = false;  // Windows: the file's read-only attribute
  bool readOnlyMedium = false;     // on a file system mounted read-only
};
PathReport describePath(const std::string& hostPath);

// For a run by root, what its own walk (host/posix/root-tree-posix.h)
// finds of `hostPath`: the step that someone other than root could change
// and why, in the host's words ("the folder /srv/BBS: owner 1000, not
// root"), the user who could (the step's owner, or the user an ACL entry
// names), and the owner of the working directory, the door's owner, where
// that is not root. Nothing refused for any other run, or where the walk
// passes.
struct TreeFacts {
  bool refused = false;
  std::string words;
  std::string stepUser;
  std::string doorOwner;
};
TreeFacts rootTreeFacts(const std::string& hostPath);

// The user name the run runs as (its number without one); "" when it is
// not known.
std::string runUser();

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_DIAGNOSTICS_H_
