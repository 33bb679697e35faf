// The walk of a run by root on the real file system: trees made in a tmpfs
// of a private mount namespace, with the system's own unprivileged
// accounts (nobody, daemon) as the other users, and decoys only.
#include "host/posix/root-tree-posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

// Serves as uid and as gid in the cases. The last test spells the number out in the refusal words
// it expects ("owner 65534"), so the two must change together.
constexpr uid_t kNobody = 65534;
constexpr gid_t kDaemon = 1;
// Exit statuses of the child that mean "skip", not "fail". They must stay apart from 0 and 1, with
// which the child reports how its write went, and from the -1 inPrivateTree gives for a child
// killed by a signal.
constexpr int kNotAllowed = 77;
constexpr int kNoAcl = 78;

// A POSIX ACL as its extended attribute holds it: entries of a tag, the
// permission bits and an id.
struct AclEntry {
  // The widths matter: setAcl writes each entry as 2 + 2 + 4 bytes. Entries that name nobody
  // (owner, owning group, mask, other) carry UINT32_MAX as their id.
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};
// Call it after the chmod of the same path. Setting an access ACL writes its mask into the group
// bits of the mode, and a later chmod would write the group bits back into the mask. False stands
// for a failed call of whatever cause, and the case is then skipped.
bool setAcl(const fs::path& path, const std::vector<AclEntry>& entries) {
  std::string bytes;
  // Appends the low `count` bytes of `value`, lowest first, whatever the byte order of the
  // machine: 65534 in 4 bytes becomes FE FF 00 00.
  const auto put = [&bytes](std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k)
      bytes.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  };
  // The attribute starts with its format version, 2, in four bytes. The five entries of aclWith
  // then make 4 + 5 * 8 = 44 bytes.
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  // Flags of 0 create the attribute or replace one that is there.
  return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(),
                  bytes.size(), 0) == 0;
}
// user::rwx, user:ID:rwx (or group:ID:rwx), group::r-x, mask::MASK,
// other::r-x.
std::vector<AclEntry> aclWith(std::uint16_t tag, std::uint32_t id,
                              std::uint16_t mask) {
  // The named entry asks for rwx each time, so the mask decides what it really gives: 7 & 7 and 7
  // & 6 keep the write bit (2), 7 & 5 = 5 loses it. The owning group has 5, so a write found here
  // comes from the named entry.
  std::vector<AclEntry> entries = {{0x01, 7, UINT32_MAX},
                                   {tag, 7, id},
                                   {0x04, 5, UINT32_MAX},
                                   {0x10, mask, UINT32_MAX},
                                   {0x20, 5, UINT32_MAX}};
  // The kernel takes the entries in the order of their tags.
  std::sort(entries.begin(), entries.end(),
            [](const AclEntry& a, const AclEntry& b) { return a.tag < b.tag; });
  return entries;
}
// The tags for a named user and a named group, the two kinds of entry whose id counts.
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroup = 0x08;

// Only the last folder gets the owner and mode. Parents made on the way belong to the running root
// and take their mode from the umask. The chmod is explicit so that the umask cannot trim modes
// such as 0777. An abort ends the child by a signal, which inPrivateTree turns into -1 and the
// test into a failure.
void mkdirOwned(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  fs::create_directories(path);
  if (chown(path.c_str(), uid, gid) != 0 || chmod(path.c_str(), mode) != 0)
    std::abort();
}
// The parent folder must exist already. The file starts as 0600 and gets its tested owner and mode
// last, free of the umask.
void fileOwned(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, "decoy\n", 6) != 6 || close(fd) != 0 ||
      chown(path.c_str(), uid, gid) != 0 || chmod(path.c_str(), mode) != 0)
    std::abort();
}
// lchown changes the link itself, where chown would go through to the target; a gid of -1 leaves
// the group alone. The target need not exist, which the loop and "/nowhere" cases rely on.
void linkOwned(const std::string& target, const fs::path& link, uid_t uid) {
  fs::create_symlink(target, link);
  if (lchown(link.c_str(), uid, static_cast<gid_t>(-1)) != 0) std::abort();
}

// One path to walk and what must come of it. `error` is compared in each case, `fault` and
// `failed` when the walk gives EPERM, `folder` and `name` when it gives 0; fields that do not
// apply stay empty or None.
struct Case {
  const char* what;
  std::function<bool(const fs::path&)> setUp;  // false: no ACLs here
  std::string path;  // below the tree; absolute when it begins with '/'
  bool followLast;
  int error;  // 0, EPERM (a refusal) or the errno of the step
  TreeFault fault;
  std::string failed;  // the refused step, below the tree
  std::string folder;  // when it passes: the last folder, below the tree
  std::string name;
};

// Each setUp starts on an empty tmpfs, so cases reuse names such as "display" freely and their
// order does not matter.
const Case kCases[] = {
    {"root's tree",
     [](const fs::path& t) {
       mkdirOwned(t / "door", 0, 0, 0755);
       fileOwned(t / "door/a.txt", 0, 0, 0644);
       return true;
     },
     "door/a.txt", true, 0, TreeFault::None, "", "door", "a.txt"},
    {"a name still to be made",
     [](const fs::path& t) {
       // Only the last name may be missing: the walk still passes, leaving the caller a folder to
       // create it in. The next case misses a folder instead and gets ENOENT.
       mkdirOwned(t / "door", 0, 0, 0755);
       return true;
     },
     "door/new.txt", true, 0, TreeFault::None, "", "door", "new.txt"},
    {"a missing folder",
     [](const fs::path& t) {
       mkdirOwned(t / "door", 0, 0, 0755);
       return true;
     },
     "door/gone/a.txt", true, ENOENT, TreeFault::None, "", "", ""},
    {"a folder of another user",
     [](const fs::path& t) {
       // The file is root's, but the owner of the folder could put another in its place, so the
       // folder is the step refused.
       mkdirOwned(t / "display", kNobody, kNobody, 0755);
       fileOwned(t / "display/a.txt", 0, 0, 0644);
       return true;
     },
     "display/a.txt", true, EPERM, TreeFault::Owner, "display", "", ""},
    {"a folder above of another user",
     [](const fs::path& t) {
       // DISPLAY would pass by itself. The refusal must name the step above it, which shows that
       // the walk does not judge just the last folder.
       mkdirOwned(t / "bbsparent", kNobody, kNobody, 0755);
       mkdirOwned(t / "bbsparent/DISPLAY", 0, 0, 0755);
       return true;
     },
     "bbsparent/DISPLAY/A.ANS", true, EPERM, TreeFault::Owner, "bbsparent", "",
     ""},
    {"a folder its group may write",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, kDaemon, 0775);
       return true;
     },
     "display/a.txt", true, EPERM, TreeFault::Mode, "display", "", ""},
    {"a folder root's group may write",
     [](const fs::path& t) {
       // The same 0775 as the case before, with gid 0 in place of 1: the group decides, not the
       // write bit alone.
       mkdirOwned(t / "display", 0, 0, 0775);
       return true;
     },
     "display/a.txt", true, 0, TreeFault::None, "", "display", "a.txt"},
    {"a folder all may write",
     [](const fs::path& t) {
       // Without the sticky bit anyone could rename root's file away, so its being root's does not
       // help. The next case differs by that bit alone (01777) and passes.
       mkdirOwned(t / "display", 0, 0, 0777);
       fileOwned(t / "display/a.txt", 0, 0, 0644);
       return true;
     },
     "display/a.txt", true, EPERM, TreeFault::Mode, "display", "", ""},
    {"a sticky folder, root's file in it",
     [](const fs::path& t) {
       mkdirOwned(t / "tmp", 0, 0, 01777);
       fileOwned(t / "tmp/a.txt", 0, 0, 0644);
       return true;
     },
     "tmp/a.txt", true, 0, TreeFault::None, "", "tmp", "a.txt"},
    {"a sticky folder, another user's file in it",
     [](const fs::path& t) {
       // The sticky folder is let through for now and the blame falls on the next step, so the
       // refusal names the file and its owner.
       mkdirOwned(t / "tmp", 0, 0, 01777);
       fileOwned(t / "tmp/a.txt", kNobody, kNobody, 0644);
       return true;
     },
     "tmp/a.txt", true, EPERM, TreeFault::Owner, "tmp/a.txt", "", ""},
    {"a sticky folder, a name still to be made in it",
     [](const fs::path& t) {
       // Nothing of root's holds the name yet and another user could make it first. There is no
       // step to blame but the folder, hence Mode on "tmp".
       mkdirOwned(t / "tmp", 0, 0, 01777);
       return true;
     },
     "tmp/a.txt", true, EPERM, TreeFault::Mode, "tmp", "", ""},
    {"a file its group may write",
     [](const fs::path& t) {
       fileOwned(t / "Brinmoss.CFG", 0, kDaemon, 0664);
       return true;
     },
     "Brinmoss.CFG", true, EPERM, TreeFault::Mode, "Brinmoss.CFG", "", ""},
    {"a file of another user",
     [](const fs::path& t) {
       fileOwned(t / "Brinmoss.CFG", kNobody, 0, 0644);
       return true;
     },
     "Brinmoss.CFG", true, EPERM, TreeFault::Owner, "Brinmoss.CFG", "", ""},
    {"a folder with an ACL entry giving another user write",
     [](const fs::path& t) {
       // 0775 with root's group passes without an ACL, as an earlier case shows, so this refusal
       // can only come from the entry.
       mkdirOwned(t / "display", 0, 0, 0775);
       return setAcl(t / "display", aclWith(kUser, kNobody, 7));
     },
     "display/a.txt", true, EPERM, TreeFault::Acl, "display", "", ""},
    {"a folder with an ACL entry giving another group write",
     [](const fs::path& t) {
       mkdirOwned(t / "door", 0, 0, 0775);
       return setAcl(t / "door", aclWith(kGroup, kDaemon, 7));
     },
     "door/a.txt", true, EPERM, TreeFault::Acl, "door", "", ""},
    {"a file with an ACL entry giving another user write",
     [](const fs::path& t) {
       // Mask 6 cuts the entry's 7 to rw-, which still writes.
       fileOwned(t / "Brinmoss.CFG", 0, 0, 0664);
       return setAcl(t / "Brinmoss.CFG", aclWith(kUser, kNobody, 6));
     },
     "Brinmoss.CFG", true, EPERM, TreeFault::Acl, "Brinmoss.CFG", "", ""},
    {"an ACL entry whose write the mask takes away",
     [](const fs::path& t) {
       // The entry reads rwx, but 7 & 5 leaves r-x. A check of the entry without the mask would
       // refuse this folder wrongly.
       mkdirOwned(t / "display", 0, 0, 0755);
       return setAcl(t / "display", aclWith(kUser, kNobody, 5));
     },
     "display/a.txt", true, 0, TreeFault::None, "", "display", "a.txt"},
    {"an ACL entry giving root's group write",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, 0, 0775);
       return setAcl(t / "display", aclWith(kGroup, 0, 7));
     },
     "display/a.txt", true, 0, TreeFault::None, "", "display", "a.txt"},
    {"a chain of links through another user's folder",
     [](const fs::path& t) {
       // display/A.TXT leads to bbshome/A.TXT, which leads to secret/decoy. Both the first link
       // and the final file are root's; the walk must stop at the folder between them, before it
       // reads the link nobody put there.
       mkdirOwned(t / "display", 0, 0, 0755);
       mkdirOwned(t / "bbshome", kNobody, kNobody, 0755);
       mkdirOwned(t / "secret", 0, 0, 0700);
       fileOwned(t / "secret/decoy", 0, 0, 0600);
       linkOwned((t / "bbshome/A.TXT").string(), t / "display/A.TXT", 0);
       linkOwned((t / "secret/decoy").string(), t / "bbshome/A.TXT", kNobody);
       return true;
     },
     "display/A.TXT", true, EPERM, TreeFault::Owner, "bbshome", "", ""},
    {"a link of another user in root's folder",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, 0, 0755);
       fileOwned(t / "decoy", 0, 0, 0600);
       // A relative target starts from the folder of the link, so this one means the decoy at the
       // top of the tree. The refusal names the link, not what it points to.
       linkOwned("../decoy", t / "display/A.TXT", kNobody);
       return true;
     },
     "display/A.TXT", true, EPERM, TreeFault::Owner, "display/A.TXT", "", ""},
    {"root's links, relative and absolute",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, 0, 0755);
       mkdirOwned(t / "real", 0, 0, 0755);
       fileOwned(t / "real/A.TXT", 0, 0, 0644);
       // Two links in turn: display/A.TXT gives here/A.TXT, read from display, and `here` gives
       // the absolute path of `real`. The folder expected is therefore "real", with no link left
       // in it.
       linkOwned((t / "real").string(), t / "display/here", 0);
       linkOwned("here/A.TXT", t / "display/A.TXT", 0);
       return true;
     },
     "display/A.TXT", true, 0, TreeFault::None, "", "real", "A.TXT"},
    {"a link not followed at the last step",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, 0, 0755);
       // With followLast false the link is itself the last step, so its missing target does not
       // matter and its own name comes back.
       linkOwned("/nowhere", t / "display/A.TXT", 0);
       return true;
     },
     "display/A.TXT", false, 0, TreeFault::None, "", "display", "A.TXT"},
    {"a loop of links",
     [](const fs::path& t) {
       mkdirOwned(t / "display", 0, 0, 0755);
       // ELOOP is an error of the walk and not a refusal, so the fault stays None and is not
       // compared.
       linkOwned("B", t / "display/A", 0);
       linkOwned("A", t / "display/B", 0);
       return true;
     },
     "display/A", true, ELOOP, TreeFault::None, "", "", ""},
    {"a folder left by '..'",
     [](const fs::path& t) {
       // The folder expected is "door", not "door/sub/..": the walk steps back and reports where
       // it really stands.
       mkdirOwned(t / "door/sub", 0, 0, 0755);
       fileOwned(t / "door/a.txt", 0, 0, 0644);
       return true;
     },
     "door/sub/../a.txt", true, 0, TreeFault::None, "", "door", "a.txt"},
    {"'..' into another user's folder",
     [](const fs::path& t) {
       // `up` leads into bbs, and ".." then leaves it again, yet bbs was on the way and is
       // refused. Cancelling "up/.." as text would skip bbs and look for door/door, giving ENOENT
       // instead.
       mkdirOwned(t / "bbs", kNobody, kNobody, 0755);
       mkdirOwned(t / "door", 0, 0, 0755);
       linkOwned((t / "bbs").string(), t / "door/up", 0);
       return true;
     },
     "door/up/../door/a.txt", true, EPERM, TreeFault::Owner, "bbs", "", ""},
    {"a FIFO of another user",
     [](const fs::path& t) {
       mkdirOwned(t / "door", 0, 0, 0755);
       // Nobody holds the other end, so a plain blocking open to read would hang here. The owner
       // has to be judged without one.
       if (mkfifo((t / "door/roster").c_str(), 0644) != 0 ||
           chown((t / "door/roster").c_str(), kNobody, kNobody) != 0)
         std::abort();
       return true;
     },
     "door/roster", true, EPERM, TreeFault::Owner, "door/roster", "", ""},
    {"a device written by all", [](const fs::path&) { return true; },
     "/dev/null", true, 0, TreeFault::None, "", "/dev", "null"},
};

// An empty path stays empty, so a field left blank in a case cannot match a real path; "/dev/null"
// stays as it is, outside the tree.
std::string below(const fs::path& tree, const std::string& path) {
  return path.empty() || path.front() == '/' ? path : (tree / path).string();
}

// What the walk of one case gave that it should not have; "" when none.
std::string mismatch(const fs::path& tree, const Case& c) {
  CheckedPath checked;
  TreeRefusal refusal;
  const int error =
      walkChecked(below(tree, c.path), c.followLast, &checked, &refusal);
  std::string wrong;
  if (error != c.error)
    wrong += " error " + std::to_string(error) + " (" + std::strerror(error) +
             "), not " + std::to_string(c.error) + ";";
  // Tests the error the walk gave, not the one expected: a refusal where the case should pass is
  // then also explained in words, since its fault differs from None.
  if (error == EPERM &&
      (refusal.fault != c.fault || refusal.path != below(tree, c.failed))) {
    wrong += " refused " + refusalWords(refusal) + ";";
  }
  // In the same way, a path that passes where it should fail is reported with the folder it
  // reached, because the expected folder is empty.
  if (error == 0 && (checked.folderPath() != below(tree, c.folder) ||
                     checked.name() != c.name || checked.folder() < 0)) {
    wrong +=
        " passed as " + checked.folderPath() + " / " + checked.name() + ";";
  }
  return wrong.empty() ? "" : std::string(c.what) + ":" + wrong + "\n";
}

// Runs `body` in a child with a tmpfs of its own on `tree`; what it writes
// on the pipe comes back. A child that cannot make its namespace ends with
// kNotAllowed.
int inPrivateTree(const fs::path& tree,
                  const std::function<std::string()>& body, std::string* said) {
  // Carries the words of the child back. Its memory is a copy after the fork, so a string it
  // changed would not be seen here.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // The order matters. The namespace comes first, then every mount in it is made private, and
    // only then is the tmpfs mounted; on a shared mount it would spread back to the system. It
    // goes away with the child, so nothing needs unmounting.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", tree.c_str(), "tmpfs", 0, "mode=0755") != 0)
      _exit(kNotAllowed);
    // The child leaves by _exit, so it does not go on to run the remaining tests or flush output
    // buffers copied from the parent.
    const std::string words = body();
    const bool whole = write(pipeFds[1], words.data(), words.size()) ==
                       static_cast<ssize_t>(words.size());
    _exit(whole ? 0 : 1);
  }
  // The read loop ends at end of file, which comes only once no write end is open; with this one
  // kept open the parent would wait on itself.
  close(pipeFds[1]);
  char block[4096];
  ssize_t got;
  // Read before waitpid: a child with more to say than the pipe holds would block in its write
  // while the parent waited for its end.
  while ((got = read(pipeFds[0], block, sizeof block)) > 0)
    said->append(block, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal, as by the aborts in the helpers, gives -1 and so matches none of
  // the skip statuses.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RootTree : public ::testing::Test {
 protected:
  // The skip returns from here at once, leaving tree_ empty, which is what TearDown looks at.
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root (a private mount namespace, other owners)";
    // The pid keeps runs side by side apart. The folders above are the real ones and are walked in
    // each case too, so they have to pass the rule themselves: a sticky /tmp does, as tree_ exists
    // and is root's.
    tree_ = fs::temp_directory_path() /
            ("bm-root-tree-" + std::to_string(getpid()));
    fs::create_directories(tree_);
    chmod(tree_.c_str(), 0755);
  }
  // Only the empty mount point is left to remove, since the trees were made on the tmpfs of the
  // child.
  void TearDown() override {
    std::error_code ignored;
    if (!tree_.empty()) fs::remove_all(tree_, ignored);
  }
  fs::path tree_;
};

// Every case in a tree of its own; a case that needs ACLs where the tmpfs
// keeps none is skipped with a message.
TEST_F(RootTree, WalkJudgesEveryStep) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string said;
    const int status = inPrivateTree(
        tree_,
        [&] {
          // Still in the child: this ends it with no words written, and the parent tells the skip
          // by the status.
          if (!c.setUp(tree_)) _exit(kNoAcl);
          return mismatch(tree_, c);
        },
        &said);
    // GTEST_SKIP returns from the whole test, as the other cases would meet the same refusal. A
    // missing ACL, below, passes over one case only.
    if (status == kNotAllowed)
      GTEST_SKIP() << "private mount namespaces are not allowed here";
    if (status == kNoAcl) {
      std::printf("skipped (the tmpfs keeps no ACL): %s\n", c.what);
      continue;
    }
    // Both checks are needed: a crashed child may have said nothing, and a child that found a
    // mismatch still ends with 0.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "");
  }
}

// A relative path is walked from "/" through the working directory, which
// is judged as any folder.
TEST_F(RootTree, RelativePathsWalkTheWorkingDirectory) {
  std::string said;
  const int status = inPrivateTree(
      tree_,
      [&] {
        mkdirOwned(tree_ / "door", 0, 0, 0755);
        // Makes bbs on the way as root's; the chown then hands over bbs alone. The working
        // directory itself stays root's, so the refusal must come from the folder above it.
        mkdirOwned(tree_ / "bbs/door", 0, 0, 0755);
        chown((tree_ / "bbs").c_str(), kNobody, kNobody);
        std::string wrong;
        CheckedPath checked;
        TreeRefusal refusal;
        // The chdir happens in the child and leaves the test process where it was. Brinmoss.CFG is
        // not made in either folder: a missing last name does not stop the walk from passing.
        if (chdir((tree_ / "door").c_str()) != 0 ||
            walkChecked("Brinmoss.CFG", true, &checked, &refusal) != 0 ||
            checked.folderPath() != (tree_ / "door").string())
          wrong += "root's working directory refused\n";
        // Expects the same file name to fail from here, and pins the exact wording of refusalWords
        // for a folder as well as the refused path.
        if (chdir((tree_ / "bbs/door").c_str()) != 0 ||
            walkChecked("Brinmoss.CFG", true, &checked, &refusal) != EPERM ||
            refusal.path != (tree_ / "bbs").string() ||
            refusalWords(refusal) != "the folder " + (tree_ / "bbs").string() +
                                         ": owner 65534, not root")
          wrong +=
              "another user's working directory: " + refusalWords(refusal) +
              "\n";
        return wrong;
      },
      &said);
  if (status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace brinmoss
