// The built program run by root: it opens, creates, replaces and reads only
// through paths that nobody but root can change, and refuses with status
// 75 before anything is opened for output otherwise; --verbose names the
// path and the reason and the command that runs it as the door's owner.
// Every tree is made in a tmpfs of a private mount namespace, with nobody
// and daemon as the other users and a root-only decoy as what an attacker
// would aim at.
#include <sys/xattr.h>

#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kDaemon = 1;
constexpr int kNoAcl = 124;
const std::string kOldAnsi = "last night's colour board\r\n";
const std::string kOldPlain = "last night's plain board\r\n";
const std::string kDecoy = "root's own secret\r\nsecond line\r\n";

void own(const fs::path& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
}
void folder(const fs::path& path, uid_t uid, gid_t gid, fs::perms mode) {
  fs::create_directories(path);
  own(path, uid, gid);
  fs::permissions(path, mode);
}
void link(const fs::path& target, const fs::path& at, uid_t uid) {
  fs::create_symlink(target, at);
  own(at, uid, uid == 0 ? 0 : uid);
}
// Gives `id` (a user, or a group) read, write and search through an ACL
// entry, its mask allowing it: the mode's group bits then show the mask.
bool aclWrite(const fs::path& path, bool group, std::uint32_t id) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k)
      bytes.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  };
  put(2, 4);
  const std::uint32_t entries[][3] = {
      {0x01, 7, UINT32_MAX},
      {group ? 0x04U : 0x02U, group ? 5U : 7U, group ? UINT32_MAX : id},
      {group ? 0x08U : 0x04U, group ? 7U : 5U, group ? id : UINT32_MAX},
      {0x10, 7, UINT32_MAX},
      {0x20, 5, UINT32_MAX}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(),
                  bytes.size(), 0) == 0;
}

// The tree every case starts from, all root's and 0755 (files 0644): the
// door `t/door` with its configuration and roster, last night's boards in
// `t/display`, and the decoy `t/secret/decoy` (0600 in a 0700 folder).
void rootsTree(const fs::path& t) {
  folder(t / "door", 0, 0, fs::perms(0755));
  folder(t / "display", 0, 0, fs::perms(0755));
  folder(t / "secret", 0, 0, fs::perms(0700));
  std::ofstream(t / "door/Brinmoss.CFG", std::ios::binary)
      << config("roster.txt", "../display/A.ANS", "../display/A.TXT");
  std::ofstream(t / "door/roster.txt", std::ios::binary) << kRoster;
  std::ofstream(t / "display/A.ANS", std::ios::binary) << kOldAnsi;
  std::ofstream(t / "display/A.TXT", std::ios::binary) << kOldPlain;
  std::ofstream(t / "secret/decoy", std::ios::binary) << kDecoy;
  fs::permissions(t / "secret/decoy", fs::perms(0600));
}
void configure(const fs::path& t, const std::string& roster,
               const std::string& ansi, const std::string& plain) {
  std::ofstream(t / "door/Brinmoss.CFG", std::ios::binary | std::ios::trunc)
      << config(roster, ansi, plain);
}

// What a case's run left, copied out of its namespace.
struct Seen {
  int status = -1;
  std::string stdout_;
  std::string errors;
  std::string ansi, plain, decoy;
  std::vector<std::string> display;  // the names in t/display
};

// Makes the tree in a private tmpfs on `dir / "t"`, lets `setUp` change it
// (false: the tmpfs keeps no ACL), runs the program as root in t/door with
// --verbose and `env`, then `after` (in the namespace), and reads back what
// is left.
Seen runInTree(const Workdir& dir,
               const std::function<bool(const fs::path&)>& setUp,
               const std::vector<std::pair<std::string, std::string>>& env,
               const std::function<void(const fs::path&)>& after = {},
               const fs::path& doorBelow = "door") {
  const fs::path t = dir / "t";
  const fs::path seen = dir / "seen";
  fs::create_directories(t);
  // Nothing of an earlier case stands for what this one left.
  fs::remove_all(seen);
  fs::create_directories(seen);
  const pid_t child = fork();
  if (child == 0) {
    if (!inPrivateTmpfs(t, "")) _exit(kNotAllowed);
    rootsTree(t);
    if (!setUp(t)) _exit(kNoAcl);
    const fs::path door = t / doorBelow;
    const int status =
        exitStatus(launch({.dir = door, .env = env, .args = {"--verbose"}}));
    if (after) after(t);
    const auto keep = [&](const fs::path& from, const std::string& as) {
      std::error_code ignored;
      fs::copy_file(from, seen / as, fs::copy_options::overwrite_existing,
                    ignored);
    };
    keep(door / "stdout", "stdout");
    keep(door.string() + ".stderr", "stderr");
    keep(t / "display/A.ANS", "A.ANS");
    keep(t / "display/A.TXT", "A.TXT");
    keep(t / "secret/decoy", "decoy");
    {
      std::ofstream names(seen / "display");
      for (const auto& entry : fs::directory_iterator(t / "display"))
        names << entry.path().filename().string() << "\n";
    }
    _exit(status);
  }
  Seen out;
  out.status = exitStatus(child);
  const auto slurp = [&](const std::string& name) {
    std::ifstream in(seen / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  out.stdout_ = slurp("stdout");
  out.errors = slurp("stderr");
  out.ansi = slurp("A.ANS");
  out.plain = slurp("A.TXT");
  out.decoy = slurp("decoy");
  std::istringstream names(slurp("display"));
  for (std::string name; std::getline(names, name);)
    out.display.push_back(name);
  std::sort(out.display.begin(), out.display.end());
  return out;
}

bool needsRoot() { return geteuid() == 0; }

// Each way around a check of the last folder alone, and each file the run
// touches: the run refuses with 75 at the step that reaches the path, the
// decoy and both boards stay byte for byte, nothing new is left beside
// them, and --verbose names the step that another user can change and why.
TEST(Root, RefusesEveryPathAnotherUserCanChange) {
  if (!needsRoot()) GTEST_SKIP() << "needs root";
  const std::string kAtConfig = "Reading in Config File\r\n\r\nPath/File";
  const std::string kAtRoster = "Reading in Players\r\n\r\nPath/File";
  const std::string kAtBoards = "Deleting Old ANSI Scoreboard\r\n\r\nPath/File";
  const struct {
    const char* what;
    std::function<bool(const fs::path&)> setUp;
    std::vector<std::pair<std::string, std::string>> env;
    std::string at;       // the transcript up to the report
    std::string refused;  // the step the hint names, below the tree
    std::string why;      // and its reason
  } cases[] = {
      {"a chain of links through another user's folder",
       [](const fs::path& t) {
         folder(t / "bbshome", kNobody, kNobody, fs::perms(0755));
         fs::remove(t / "display/A.TXT");
         link(t / "bbshome/A.TXT", t / "display/A.TXT", 0);
         link(t / "secret/decoy", t / "bbshome/A.TXT", kNobody);
         return true;
       },
       {},
       kAtBoards,
       "bbshome",
       "owner 65534, not root"},
      {"a device override through another user's link",
       [](const fs::path& t) {
         folder(t / "bbshome", kNobody, kNobody, fs::perms(0755));
         link(t / "bbshome/lpt", t / "display/lpt", 0);
         link(t / "secret/decoy", t / "bbshome/lpt", kNobody);
         configure(t, "roster.txt", "../display/A.ANS", "LPT1");
         return true;
       },
       {{"BRINMOSS_DEVICE_LPT1", ""}},
       kAtBoards,
       "bbshome",
       "owner 65534, not root"},
      {"a folder above the boards' folder",
       [](const fs::path& t) {
         folder(t / "bbsparent", kNobody, kNobody, fs::perms(0755));
         folder(t / "bbsparent/DISPLAY", 0, 0, fs::perms(0755));
         configure(t, "roster.txt", "../bbsparent/DISPLAY/A.ANS",
                   "../bbsparent/DISPLAY/A.TXT");
         return true;
       },
       {},
       kAtBoards,
       "bbsparent",
       "owner 65534, not root"},
      {"a DOS name through a folder above",
       [](const fs::path& t) {
         folder(t / "bbsparent", kNobody, kNobody, fs::perms(0755));
         folder(t / "bbsparent/DISPLAY", 0, 0, fs::perms(0755));
         configure(t, "roster.txt", "C:\\bbsparent\\DISPLAY\\A.ANS",
                   "C:\\display\\A.TXT");
         return true;
       },
       {{"BRINMOSS_DRIVE_C", ""}},
       kAtBoards,
       "bbsparent",
       "owner 65534, not root"},
      {"a link to a folder of another user's folder",
       [](const fs::path& t) {
         folder(t / "bbsparent", kNobody, kNobody, fs::perms(0755));
         folder(t / "bbsparent/DISPLAY", 0, 0, fs::perms(0755));
         link(t / "bbsparent/DISPLAY", t / "door/display", 0);
         configure(t, "roster.txt", "display\\A.ANS", "..\\display\\A.TXT");
         return true;
       },
       {},
       kAtBoards,
       "bbsparent",
       "owner 65534, not root"},
      {"an ACL entry giving another user the boards' folder",
       [](const fs::path& t) {
         fs::permissions(t / "display", fs::perms(0775));
         return aclWrite(t / "display", false, kNobody);
       },
       {},
       kAtBoards,
       "display",
       "an ACL entry gives write to user 65534"},
      {"an ACL entry giving another user the configuration",
       [](const fs::path& t) {
         return aclWrite(t / "door/Brinmoss.CFG", false, kNobody);
       },
       {},
       kAtConfig,
       "door/Brinmoss.CFG",
       "an ACL entry gives write to user 65534"},
      {"an ACL entry giving another group the working directory",
       [](const fs::path& t) { return aclWrite(t / "door", true, kDaemon); },
       {},
       kAtConfig,
       "door",
       "an ACL entry gives write to group 1"},
      {"the configuration a link into another user's folder",
       [](const fs::path& t) {
         folder(t / "bbshome", kNobody, kNobody, fs::perms(0755));
         fs::rename(t / "door/Brinmoss.CFG", t / "bbshome/Brinmoss.CFG");
         own(t / "bbshome/Brinmoss.CFG", 0, 0);
         link(t / "bbshome/Brinmoss.CFG", t / "door/Brinmoss.CFG", 0);
         return true;
       },
       {},
       kAtConfig,
       "bbshome",
       "owner 65534, not root"},
      {"a FIFO roster in another user's folder",
       [](const fs::path& t) {
         folder(t / "bbshome", kNobody, kNobody, fs::perms(0755));
         EXPECT_EQ(mkfifo((t / "bbshome/roster").c_str(), 0644), 0);
         configure(t, "../bbshome/roster", "../display/A.ANS",
                   "../display/A.TXT");
         return true;
       },
       {},
       kAtRoster,
       "bbshome",
       "owner 65534, not root"},
      {"a roster another user links to a root-only file",
       [](const fs::path& t) {
         folder(t / "bbshome", kNobody, kNobody, fs::perms(0755));
         link(t / "secret/decoy", t / "bbshome/roster.txt", kNobody);
         configure(t, "../bbshome/roster.txt", "../display/A.ANS",
                   "../display/A.TXT");
         return true;
       },
       {},
       kAtRoster,
       "bbshome",
       "owner 65534, not root"},
      {"only the plain board's folder open to all",
       [](const fs::path& t) {
         folder(t / "plain", 0, 0, fs::perms(0777));
         configure(t, "roster.txt", "../display/A.ANS", "../plain/A.TXT");
         return true;
       },
       {},
       kAtBoards,
       "plain",
       "mode 0777, written by all"},
      {"the boards' folder its group may write",
       [](const fs::path& t) {
         own(t / "display", 0, kDaemon);
         fs::permissions(t / "display", fs::perms(0775));
         return true;
       },
       {},
       kAtBoards,
       "display",
       "mode 0775, written by group 1"},
      {"the configuration another user's",
       [](const fs::path& t) {
         own(t / "door/Brinmoss.CFG", kNobody, kNobody);
         return true;
       },
       {},
       kAtConfig,
       "door/Brinmoss.CFG",
       "owner 65534, not root"},
  };
  Workdir dir("root-refuses");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = c.env;
    for (auto& [name, value] : env) {
      value = name == "BRINMOSS_DRIVE_C" ? (dir / "t").string()
                                         : (dir / "t/display/lpt").string();
    }
    const Seen seen = runInTree(dir, c.setUp, env);
    if (seen.status == kNotAllowed)
      GTEST_SKIP() << "private mount namespaces are not allowed here";
    if (seen.status == kNoAcl) {
      std::printf("skipped (the tmpfs keeps no ACL): %s\n", c.what);
      continue;
    }
    EXPECT_EQ(seen.status, 75) << seen.stdout_ << seen.errors;
    EXPECT_NE(seen.stdout_.find(c.at), std::string::npos) << seen.stdout_;
    EXPECT_EQ(seen.decoy, kDecoy);
    EXPECT_EQ(seen.ansi, kOldAnsi);
    // (A board that is a link to the decoy reads as the decoy.)
    EXPECT_TRUE(seen.plain == kOldPlain || seen.plain == kDecoy);
    EXPECT_EQ(seen.stdout_.find("second line"), std::string::npos);
    for (const std::string& name : seen.display)
      EXPECT_EQ(name.find(".brinmoss-new"), std::string::npos) << name;
    const std::string named = (dir / "t" / c.refused).string() + ": " + c.why;
    EXPECT_NE(seen.errors.find("a run as root opens nothing that another "
                               "user can change, and the "),
              std::string::npos)
        << seen.errors;
    EXPECT_NE(seen.errors.find(named), std::string::npos) << seen.errors;
  }
}

// The hint names the step the run's own walk refused, not the folder a
// second copy of the rule would blame: with the configuration another
// user's and the boards' folder root's own 0775, it is the configuration.
// Its command runs the same run as the door's owner with the run's
// variables, every word quoted: a drive folder named "$(touch ...)" runs
// nothing when root pastes the line, and the pasted line writes the boards.
TEST(Root, HintNamesTheRefusedPathAndACommandThatRunsIt) {
  if (!needsRoot()) GTEST_SKIP() << "needs root";
  if (access("/usr/sbin/runuser", X_OK) != 0 &&
      access("/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "no runuser";
  Workdir dir("root-hint");
  const std::string drive = (dir / "t/c$(touch pwned)").string();
  const Seen seen = runInTree(
      dir,
      [&](const fs::path& t) {
        fs::permissions(t / "display", fs::perms(0775));
        folder(drive, kNobody, kNobody, fs::perms(0755));
        fs::rename(t / "door", fs::path(drive) / "door");
        own(fs::path(drive) / "door", kNobody, kNobody);
        own(fs::path(drive) / "door/Brinmoss.CFG", kNobody, kNobody);
        folder(fs::path(drive) / "display", kNobody, kNobody, fs::perms(0755));
        std::ofstream(fs::path(drive) / "door/Brinmoss.CFG",
                      std::ios::binary | std::ios::trunc)
            << config("roster.txt", "C:\\display\\A.ANS", "C:\\display\\A.TXT");
        return true;
      },
      {{"BRINMOSS_DRIVE_C", drive}},
      [&](const fs::path& t) {
        // The hint's command as root pastes it, in the door, with the
        // program where runuser's search path finds it (a tmpfs of this
        // namespace on /usr/local/bin).
        if (mount("tmpfs", "/usr/local/bin", "tmpfs", 0, "mode=0755") != 0)
          return;
        fs::create_symlink(BRINMOSS_BINARY, "/usr/local/bin/brinmoss");
        std::ifstream in(fs::path(drive) / "door.stderr");
        std::string line, command;
        while (std::getline(in, line)) {
          const std::size_t at = line.find("run it as the door's owner: ");
          if (at != std::string::npos)
            command =
                line.substr(at + std::strlen("run it as the door's owner: "));
        }
        const std::string shell =
            "cd '" + (fs::path(drive) / "door").string() + "' && " + command +
            " >/dev/null 2>&1; echo $? >" + (t / "pasted").string();
        if (std::system(shell.c_str()) < 0) std::abort();
        std::error_code ignored;
        fs::copy_file(t / "pasted", dir / "seen/pasted",
                      fs::copy_options::overwrite_existing, ignored);
        fs::copy_file(fs::path(drive) / "display/A.TXT", dir / "seen/made",
                      fs::copy_options::overwrite_existing, ignored);
        if (fs::exists(fs::path(drive) / "door/pwned"))
          std::ofstream(dir / "seen/pwned") << "";
      },
      fs::path(drive).lexically_relative(dir / "t") / "door");
  if (seen.status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(seen.status, 75) << seen.stdout_;
  // The door folder is another user's: the walk stops there, before the
  // configuration in it.
  EXPECT_NE(seen.errors.find("'Brinmoss.CFG': a run as root opens nothing that "
                             "another user can change, and the folder " +
                             drive +
                             ": owner 65534, not root: run it as the "
                             "door's owner: runuser -u nobody -- env "
                             "'BRINMOSS_DRIVE_C=" +
                             drive + "' brinmoss --verbose\n"),
            std::string::npos)
      << seen.errors;
  std::ifstream pasted(dir / "seen/pasted");
  std::string status;
  std::getline(pasted, status);
  EXPECT_EQ(status, "0");
  EXPECT_TRUE(fs::exists(dir / "seen/made"));
  EXPECT_FALSE(fs::exists(dir / "seen/pwned"));
}

// With the configuration another user's and the boards' folder root's own
// 0775 (root's group may write), the hint names the configuration, and the
// door being root's, the user who owns it.
TEST(Root, HintNamesTheConfigurationNotARootFolder) {
  if (!needsRoot()) GTEST_SKIP() << "needs root";
  Workdir dir("root-config");
  const Seen seen = runInTree(dir,
                              [](const fs::path& t) {
                                fs::permissions(t / "display", fs::perms(0775));
                                own(t / "door/Brinmoss.CFG", kNobody, kNobody);
                                return true;
                              },
                              {});
  if (seen.status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(seen.status, 75);
  EXPECT_NE(seen.errors.find(
                "another user can change, and the file " +
                (dir / "t/door/Brinmoss.CFG").string() +
                ": owner 65534, not root: run it as the user who can change "
                "it: runuser -u nobody -- brinmoss --verbose\n"),
            std::string::npos)
      << seen.errors;
  EXPECT_EQ(seen.errors.find("display"), std::string::npos) << seen.errors;
}

// A tree only root can change is written as before, also where root's
// group may write a folder, the path passes the system's sticky temporary
// folder, and the boards are reached through root's links.
TEST(Root, WritesATreeOnlyRootCanChange) {
  if (!needsRoot()) GTEST_SKIP() << "needs root";
  Workdir dir("root-own");
  const Seen seen =
      runInTree(dir,
                [](const fs::path& t) {
                  fs::permissions(t / "display", fs::perms(0775));
                  link(t / "display", t / "door/display", 0);
                  configure(t, "roster.txt", "display/A.ANS", "display/A.TXT");
                  return true;
                },
                {});
  if (seen.status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(seen.status, 0) << seen.stdout_ << seen.errors;
  EXPECT_NE(seen.ansi.find("Alice"), std::string::npos);
  EXPECT_NE(seen.plain.find("Alice"), std::string::npos);
  EXPECT_EQ(seen.display, (std::vector<std::string>{"A.ANS", "A.TXT"}));
}

}  // namespace
}  // namespace brinmoss::e2e
