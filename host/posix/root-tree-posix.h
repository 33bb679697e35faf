// What a run by root may open: a path that nobody but root can change.
//
// The path is walked one step at a time from the root of the file system,
// each folder opened relative to the one before it without following a
// symbolic link, each link read and judged before it is followed. Every
// folder on the way, every link and the file itself must be root's, give
// no write to others nor to a group other than root's (gid 0), and carry
// no ACL entry that gives write to anyone but root. A folder that others
// may write is passed only where it is sticky and the next step exists and
// is root's (as /tmp: others may add names there but not replace root's).
// A device node is reached through the same walk, but its own mode is not
// judged (/dev/null is written by all).
//
// The walk ends with the checked last folder open: the file is then opened,
// created, renamed or removed relative to it, so nothing can be swapped
// between the check and the use.
#ifndef BRINMOSS_HOST_POSIX_ROOT_TREE_POSIX_H_
#define BRINMOSS_HOST_POSIX_ROOT_TREE_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace brinmoss {

// Why a step of a path fails the rule.
enum class TreeFault : std::uint8_t {
  None,
  Owner,  // not root's
  Mode,   // others, or a group other than root's, may write it
  Acl,    // an ACL entry gives write to a user or group other than root
};

struct TreeRefusal {
  TreeFault fault = TreeFault::None;
  std::string path;  // the step that failed, as an absolute host path
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // st_mode: its kind and permission bits
  // For an ACL: the entry that gives write.
  bool aclGroup = false;
  std::uint32_t aclId = 0;
};

// The words for a refusal: "the folder /srv/BBS: owner 1000, not root",
// "the file /srv/x: mode 0664, written by group 1000", "the link /srv/y:
// owner 1000, not root", "the folder /srv/BBS: an ACL entry gives write to
// user 1000".
std::string refusalWords(const TreeRefusal& refusal);

// The checked last folder of a path and the name in it.
class CheckedPath {
 public:
  CheckedPath() = default;
  CheckedPath(const CheckedPath&) = delete;
  CheckedPath& operator=(const CheckedPath&) = delete;
  ~CheckedPath();

  int folder() const { return folder_; }
  // The last step's name in the folder; never a symbolic link that the walk
  // was asked to follow.
  const std::string& name() const { return name_; }
  // The folder's absolute host path, links resolved.
  const std::string& folderPath() const { return folderPath_; }
  bool exists() const { return exists_; }
  // What the last step is (lstat), when it exists.
  const struct stat& facts() const { return facts_; }

 private:
  friend int walkChecked(const std::string&, bool, CheckedPath*, TreeRefusal*);
  int folder_ = -1;
  std::string name_;
  std::string folderPath_;
  bool exists_ = false;
  struct stat facts_ {};
};

// Walks `path` (relative to the working directory when it does not begin
// with '/'), following a symbolic link at its last step only when
// `followLast`. Returns 0 with `checked` filled, EPERM with `refusal`
// filled when a step fails the rule, or the errno of the step that could
// not be taken (ENOENT for a missing folder, ENOTDIR, ELOOP after 40 links,
// EACCES, EIO, EMFILE, ...).
int walkChecked(const std::string& path, bool followLast, CheckedPath* checked,
                TreeRefusal* refusal);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_POSIX_ROOT_TREE_POSIX_H_
