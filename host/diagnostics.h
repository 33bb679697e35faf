// What only --verbose and --check ask of the machine, beside the calls of
// a run: whether a stream is the journal, what a path is (its owner, mode
// and the run's rights to it), what a root run's walk refuses, and who the
// run is. Part of the host interface, reached through Host::diagnostics():
// every answer is for hints only, and a host that knows none of it (the
// in-memory host) gives this class's own answers, which know nothing.
#ifndef BRINMOSS_HOST_DIAGNOSTICS_H_
#define BRINMOSS_HOST_DIAGNOSTICS_H_

#include <cstdio>
#include <string>

namespace brinmoss {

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

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // True when `stream` is the journal's stream: the environment variable
  // JOURNAL_STREAM holds its device and inode as "st_dev:st_ino" in
  // decimal. Always false where there is no journal.
  virtual bool streamIsJournal(std::FILE*) { return false; }
  // What the machine says of `hostPath`.
  virtual PathReport describePath(const std::string&) { return {}; }
  // What a run by root finds of `hostPath` on its walk.
  virtual TreeFacts rootTreeFacts(const std::string&) { return {}; }
  // The user name the run runs as (its number without one); "" when it is
  // not known.
  virtual std::string runUser() { return {}; }
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_DIAGNOSTICS_H_
