// The built program on the real host: a board is replaced whole or not at
// all (a full disk, a kill, a signal, a reader in the middle of a rewrite),
// and written in place where a new file would change more than its bytes
// (a symbolic link, a hard link, an owner the run cannot give, a directory
// it may not write). What a run by root refuses is tests/e2e/root_test.cpp.
#include <grp.h>
#include <sys/xattr.h>

#include <tuple>

#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

constexpr const char* kLeftover = ".brinmoss-new";

// The names in `dir` of new files (a board's name, the suffix and a run's
// own part).
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(kLeftover) != std::string::npos) found.push_back(name);
  }
  return found;
}

// The board ("b.ans" or "b.txt") that a run alone makes of `roster`, its
// update row masked.
std::string boardAlone(const std::string& roster, const std::string& board) {
  Workdir alone("alone");
  alone.write("roster.txt", roster);
  alone.write("Brinmoss.CFG", config("roster.txt", "b.ans", "b.txt"));
  EXPECT_EQ(exitStatus(launch({.dir = alone.path()})), 0);
  return maskUpdate(alone.read(board));
}

ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Becomes `uid`:`gid` with no other group, from root; true when not root
// (the run then is this user's own).
bool becomeUser(uid_t uid, gid_t gid) {
  return geteuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0);
}

constexpr uid_t kNobody = 65534;

// A board of 2,500 players on a tmpfs too small for it, holding last
// night's board of 100: "Disk full", the old board byte for byte, no new
// file left. The tmpfs lives in the child's private mount namespace, so the
// child looks at it before it ends and copies what it found out.
TEST(Boards, FullDiskKeepsTheOldBoard) {
  Workdir dir("full");
  Workdir old("full-old");
  old.write("roster.txt", players(100));
  old.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = old.path()})), 0);
  dir.write("roster.txt", players(2500));
  dir.write("Brinmoss.CFG", config("roster.txt", "mnt/a.ans", "a.txt"));
  fs::create_directories(dir / "mnt");
  fs::create_directories(dir / "seen");
  const std::string oldBoard = old.read("a.ans");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!inPrivateTmpfs(dir / "mnt", "size=32k")) _exit(kNotAllowed);
    std::ofstream(dir / "mnt/a.ans", std::ios::binary) << oldBoard;
    const int status = exitStatus(launch({.dir = dir.path()}));
    for (const auto& entry : fs::directory_iterator(dir / "mnt"))
      fs::copy_file(entry.path(), dir / "seen" / entry.path().filename());
    _exit(status);
  }
  const int status = exitStatus(child);
  if (status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(status, 61) << dir.read("stdout");
  EXPECT_NE(dir.read("stdout").find("Disk full in module"), std::string::npos);
  EXPECT_EQ(dir.read("seen/a.ans"), oldBoard);
  EXPECT_EQ(leftovers(dir / "seen"), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("a.txt"));
}

// A run stopped in the middle of its colour board, then ended: by SIGKILL
// it leaves the old board and at most its new file, which the next run
// removes; by SIGTERM or SIGHUP, which it catches, it leaves the old board
// alone.
TEST(Boards, EndedInTheMiddleOfABoardLeavesTheOldOne) {
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Workdir dir("ended");
    dir.write("roster.txt", players(2500));
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("a.ans", "last night's colour board");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    onePagePipe(out[0]);
    const pid_t one = launch({.dir = dir.path(), .out = out[1]});
    close(out[1]);
    const std::string seen = readUntil(out[0], "Writing ANSI User #: 1500 ");
    kill(one, SIGSTOP);
    ASSERT_NE(seen.find("Writing ANSI User #: 1500 "), std::string::npos);
    EXPECT_EQ(dir.read("a.ans"), "last night's colour board");
    kill(one, signal);
    kill(one, SIGCONT);
    waitFor(one);
    drain(out[0]);
    close(out[0]);
    EXPECT_EQ(dir.read("a.ans"), "last night's colour board");
    const std::vector<std::string> left = leftovers(dir.path());
    if (signal == SIGKILL) {
      EXPECT_LE(left.size(), 1u);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    // The next night's run.
    dir.write("roster.txt", kRoster);
    EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
    EXPECT_NE(dir.read("a.ans").find("Alice"), std::string::npos);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
}

// A viewer that reads the board over and over while it is rewritten a
// hundred times (by runs of two rosters in turn) reads one run's whole
// board every time.
TEST(Boards, AReaderSeesAWholeBoardThroughAHundredRewrites) {
  Workdir dir("reader");
  const std::string rosters[2] = {players(300), players(40)};
  const std::string whole[2] = {boardAlone(rosters[0], "b.txt"),
                                boardAlone(rosters[1], "b.txt")};
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", rosters[0]);
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> partial{0};
  std::thread reader([&] {
    while (!done) {
      const std::string board = maskUpdate(dir.read("a.txt"));
      if (board != whole[0] && board != whole[1]) ++partial;
      ++reads;
    }
  });
  for (int run = 1; run <= 100; ++run) {
    dir.write("roster.txt", rosters[run % 2]);
    if (exitStatus(launch({.dir = dir.path()})) != 0) break;
  }
  done = true;
  reader.join();
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 100);
  EXPECT_EQ(maskUpdate(dir.read("a.txt")), whole[0]);
}

// Where a new file would change more than the bytes, the board is written
// in place; elsewhere it is a new file with the old one's mode. A read-only
// board is refused before anything is written, whether or not its directory
// may be written.
TEST(Boards, ReplacedWholeOrInPlaceAsTheFileAsks) {
  struct Case {
    const char* what;
    std::function<void(Workdir&)> setUp;
    uid_t runAs;  // the run's user (and group), from root
    int status;
    bool sameInode;  // in place
    std::function<void(Workdir&)> check = {};
  };
  const Case cases[] = {
      {"a plain board keeps its mode",
       [](Workdir& d) { fs::permissions(d / "a.ans", fs::perms(0640)); }, 0, 0,
       false,
       [](Workdir& d) {
         EXPECT_EQ(fs::status(d / "a.ans").permissions(), fs::perms(0640));
       }},
      {"a symbolic link stays, its target is replaced",
       [](Workdir& d) {
         fs::create_directories(d / "real");
         fs::rename(d / "a.ans", d / "real/a.ans");
         fs::create_symlink("real/a.ans", d / "a.ans");
       },
       0, 0, false,
       [](Workdir& d) {
         EXPECT_TRUE(fs::is_symlink(d / "a.ans"));
         EXPECT_NE(d.read("real/a.ans").find("Alice"), std::string::npos);
         EXPECT_EQ(leftovers(d / "real"), std::vector<std::string>{});
       }},
      {"a hard link is written in place",
       [](Workdir& d) { fs::create_hard_link(d / "a.ans", d / "other.ans"); },
       0, 0, true,
       [](Workdir& d) { EXPECT_EQ(d.read("other.ans"), d.read("a.ans")); }},
      {"a group-writable board of another owner is written in place",
       [](Workdir& d) {
         fs::permissions(d.path(), fs::perms(0777));
         fs::permissions(d / "a.ans", fs::perms(0664));
         EXPECT_EQ(chown((d / "a.ans").c_str(), 0, kNobody), 0);
       },
       kNobody, 0, true,
       [](Workdir& d) {
         struct stat info {};
         stat((d / "a.ans").c_str(), &info);
         EXPECT_EQ(info.st_uid, 0u);
       }},
      {"a read-only board in a writable directory is refused",
       [](Workdir& d) {
         fs::permissions(d.path(), fs::perms(0777));
         fs::permissions(d / "a.ans", fs::perms(0444));
         EXPECT_EQ(chown((d / "a.ans").c_str(), kNobody, kNobody), 0);
       },
       kNobody, 75, true,
       [](Workdir& d) {
         EXPECT_EQ(d.read("a.ans"), "old");
         EXPECT_FALSE(d.exists("a.txt"));
       }},
      {"a board in a read-only directory is written in place",
       [](Workdir& d) {
         EXPECT_EQ(chown((d / "a.ans").c_str(), kNobody, kNobody), 0);
         fs::permissions(d / "a.ans", fs::perms(0666));
         // The plain board exists too: no new file can be made there.
         d.write("a.txt", "old plain");
         fs::permissions(d / "a.txt", fs::perms(0666));
         fs::permissions(d.path(), fs::perms(0555));
       },
       kNobody, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runAs != 0 && geteuid() != 0) {
      std::printf("skipped (needs root to run as another user): %s\n", c.what);
      continue;
    }
    Workdir dir("inplace");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("a.ans", "old");
    c.setUp(dir);
    const ino_t before = inodeOf(dir / "a.ans");
    const int status = exitStatus(launch({.dir = dir.path(), .prepare = [&] {
                                            return c.runAs == 0 ||
                                                   becomeUser(c.runAs, c.runAs);
                                          }}));
    EXPECT_EQ(status, c.status) << dir.read("stdout");
    if (c.status == 0) {
      EXPECT_NE(dir.read("a.ans").find("Alice"), std::string::npos);
    }
    EXPECT_EQ(inodeOf(dir / "a.ans") == before, c.sameInode);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    if (c.check) c.check(dir);
    fs::permissions(dir.path(), fs::perms(0755));
  }
}

// Both boards configured as one file: it holds the plain board alone, as a
// run onto two files leaves the plain one, and nothing beside it.
TEST(Boards, BothBoardsOnOneFileLeaveThePlainBoard) {
  Workdir dir("onefile");
  Workdir two("onefile-two");
  for (Workdir* d : {&dir, &two}) d->write("roster.txt", players(30));
  dir.write("Brinmoss.CFG", config("roster.txt", "board", "BOARD"));
  dir.write("board", "old");
  two.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(exitStatus(launch({.dir = two.path()})), 0);
  // BOARD finds the file board, whatever its case.
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  EXPECT_EQ(maskUpdate(dir.read("board")), maskUpdate(two.read("a.txt")));
  EXPECT_FALSE(dir.exists("BOARD"));
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Two nodes print through LPT1: onto one regular file at once: the file is
// locked as any board, so the second waits, and the file ends as one run's
// whole board, never both mixed.
TEST(Boards, TwoRunsThroughLpt1OntoOneFile) {
  Workdir first("lpt-first");
  Workdir second("lpt-second");
  const std::string printer = (first / "PRINTER.TXT").string();
  const std::vector<std::pair<std::string, std::string>> env = {
      {"BRINMOSS_DEVICE_LPT1", printer}};
  const std::string rosters[2] = {players(2500), players(10)};
  const std::string whole[2] = {boardAlone(rosters[0], "b.txt"),
                                boardAlone(rosters[1], "b.txt")};
  first.write("PRINTER.TXT", "old page");
  for (int k = 0; k < 2; ++k) {
    Workdir& d = k == 0 ? first : second;
    d.write("roster.txt", rosters[k]);
    d.write("Brinmoss.CFG", config("roster.txt", "a.ans", "LPT1:"));
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  onePagePipe(out[0]);
  // A process group of its own, whose parent (this test) is outside it:
  // never an orphaned group, which the kernel would send SIGHUP and
  // SIGCONT once stopped, however the suite was started.
  const pid_t one =
      launch({.dir = first.path(), .env = env, .out = out[1], .prepare = [] {
                return setpgid(0, 0) == 0;
              }});
  close(out[1]);
  std::string seen = readUntil(out[0], "Writing ASCII User #: 1000 ");
  kill(one, SIGSTOP);
  ASSERT_NE(seen.find("Writing ASCII User #: 1000 "), std::string::npos);
  const pid_t two = launch({.dir = second.path(), .env = env});
  EXPECT_TRUE(eventually([&] {
    return second.read("stdout").find("Deleting ASCII Old Scoreboard") !=
           std::string::npos;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(first.read("PRINTER.TXT"), "old page");
  kill(one, SIGCONT);
  readUntil(out[0], "That's All Folks!", seen);
  close(out[0]);
  EXPECT_EQ(exitStatus(one), 0);
  EXPECT_EQ(exitStatus(two), 0) << second.read("stdout");
  // The later run's board is the one that stays.
  EXPECT_EQ(maskUpdate(first.read("PRINTER.TXT")), whole[1]);
  EXPECT_EQ(leftovers(first.path()), std::vector<std::string>{});
}

// A new file that cannot be made for want of room is no reason to write in
// place: a tmpfs whose inodes are all taken, a board growing from 50 to 300
// players: "Disk full", the old board byte for byte. A board that did not
// exist is not made at all (no empty board). Each in a private tmpfs.
TEST(Boards, NoRoomForTheNewFileKeepsTheOldBoard) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "a board that exists" : "a board that does not");
    Workdir dir(exists ? "no-inode" : "no-inode-new");
    Workdir old("no-inode-old");
    old.write("roster.txt", players(50));
    old.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    ASSERT_EQ(exitStatus(launch({.dir = old.path()})), 0);
    const std::string oldBoard = old.read("a.ans");
    dir.write("roster.txt", players(300));
    dir.write("Brinmoss.CFG", config("roster.txt", "mnt/a.ans", "a.txt"));
    fs::create_directories(dir / "mnt");
    fs::create_directories(dir / "seen");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!inPrivateTmpfs(dir / "mnt", "size=256k,nr_inodes=6"))
        _exit(kNotAllowed);
      if (exists)
        std::ofstream(dir / "mnt/a.ans", std::ios::binary) << oldBoard;
      // Every inode taken.
      for (int k = 0; k < 16; ++k) {
        const int fd =
            open((dir / "mnt" / ("fill" + std::to_string(k))).c_str(),
                 O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        close(fd);
      }
      const int status = exitStatus(launch({.dir = dir.path()}));
      for (const auto& entry : fs::directory_iterator(dir / "mnt"))
        fs::copy_file(entry.path(), dir / "seen" / entry.path().filename());
      _exit(status);
    }
    const int status = exitStatus(child);
    if (status == kNotAllowed)
      GTEST_SKIP() << "private mount namespaces are not allowed here";
    EXPECT_EQ(status, exists ? 61 : 67) << dir.read("stdout");
    EXPECT_EQ(dir.exists("seen/a.ans"), exists);
    if (exists) {
      EXPECT_EQ(dir.read("seen/a.ans"), oldBoard);
    }
    EXPECT_EQ(leftovers(dir / "seen"), std::vector<std::string>{});
  }
}

// One free handle for the board and none for its new file (ulimit -n 4):
// "Too many files", the old board byte for byte, however often the run is
// killed on the way. Root's walk needs a handle more: the run is nobody's.
TEST(Boards, NoHandleForTheNewFileKeepsTheOldBoard) {
  if (underMemoryTool())
    GTEST_SKIP() << "a sanitizer or valgrind needs descriptors of its own";
  Workdir dir("no-handle");
  dir.write("roster.txt", players(300));
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("a.ans", "last night's colour board");
  if (geteuid() == 0) {
    for (const char* name : {"", "roster.txt", "Brinmoss.CFG", "a.ans"})
      ASSERT_EQ(chown((dir / name).c_str(), kNobody, kNobody), 0);
  }
  const auto oneHandle = [] {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    const rlimit limit{4, 4};
    return becomeUser(kNobody, kNobody) &&
           setrlimit(RLIMIT_NOFILE, &limit) == 0;
  };
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .prepare = oneHandle})), 67)
      << dir.read("stdout");
  EXPECT_NE(dir.read("stdout").find("Deleting Old ANSI Scoreboard\r\n\r\n"
                                    "Too many files in module"),
            std::string::npos);
  EXPECT_EQ(dir.read("a.ans"), "last night's colour board");
  // Killed at random moments: never a cut board.
  for (int k = 0; k < 20; ++k) {
    const pid_t run = launch({.dir = dir.path(), .prepare = oneHandle});
    std::this_thread::sleep_for(std::chrono::microseconds(200 * k));
    kill(run, SIGKILL);
    waitFor(run);
    EXPECT_EQ(dir.read("a.ans"), "last night's colour board") << k;
  }
}

// A bind-mounted board cannot be renamed over (EBUSY): the finished board
// is copied into it in place, and no new file is left.
TEST(Boards, ABoardThatIsAMountPointIsWrittenInPlace) {
  Workdir dir("bind");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("a.ans", std::string(5000, '~'));
  dir.write("host.ANS", std::string(5000, '~'));
  fs::create_directories(dir / "seen");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((dir / "host.ANS").c_str(), (dir / "a.ans").c_str(), nullptr,
              MS_BIND, nullptr) != 0)
      _exit(kNotAllowed);
    const int status = exitStatus(launch({.dir = dir.path()}));
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() != "seen")
        fs::copy_file(entry.path(), dir / "seen" / entry.path().filename(),
                      ignored);
    }
    _exit(status);
  }
  const int status = exitStatus(child);
  if (status == kNotAllowed)
    GTEST_SKIP() << "private mount namespaces are not allowed here";
  EXPECT_EQ(status, 0) << dir.read("stdout");
  const std::string board = dir.read("host.ANS");
  EXPECT_NE(board.find("Alice"), std::string::npos);
  EXPECT_EQ(board.find('~'), std::string::npos);  // cut at its end
  EXPECT_EQ(dir.read("seen/a.ans"), board);
  EXPECT_EQ(leftovers(dir / "seen"), std::vector<std::string>{});
}

// A board with an ACL entry (a named user's read) keeps it: it is written
// in place, so the entry and the mask stay as they were.
TEST(Boards, ABoardWithAnAclKeepsIt) {
  Workdir dir("acl");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("a.ans", "old");
  // user::rw-, user:nobody:r--, group::r--, mask::r--, other::r--
  std::string acl;
  const auto put = [&acl](std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k)
      acl.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  };
  put(2, 4);
  for (const auto& [tag, perm, id] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>{
           {0x01, 6, UINT32_MAX},
           {0x02, 4, kNobody},
           {0x04, 4, UINT32_MAX},
           {0x10, 4, UINT32_MAX},
           {0x20, 4, UINT32_MAX}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  if (setxattr((dir / "a.ans").c_str(), "system.posix_acl_access", acl.data(),
               acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACL";
  const ino_t before = inodeOf(dir / "a.ans");
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  EXPECT_NE(dir.read("a.ans").find("Alice"), std::string::npos);
  EXPECT_EQ(inodeOf(dir / "a.ans"), before);
  char kept[64];
  const ssize_t got = getxattr((dir / "a.ans").c_str(),
                               "system.posix_acl_access", kept, sizeof kept);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(kept, static_cast<std::size_t>(got)), acl);
}

// Two runs never share a new file. Run A is stopped in the middle of its
// colour board; another program replaces the board (mv); run B locks the
// new board, makes its own new file and is stopped in the middle of it;
// A goes on and puts its own whole board in place, B's partial file left
// to B; then B puts its own in place. Readers only ever see a whole board.
TEST(Boards, TwoRunsNeverShareANewFile) {
  Workdir first("share-a");
  Workdir second("share-b");
  const std::string rosters[2] = {players(2500), players(2400)};
  const std::string whole[2] = {boardAlone(rosters[0], "b.ans"),
                                boardAlone(rosters[1], "b.ans")};
  const std::string board = (first / "a.ans").string();
  first.write("a.ans", "last night's board");
  for (int k = 0; k < 2; ++k) {
    Workdir& d = k == 0 ? first : second;
    d.write("roster.txt", rosters[k]);
    d.write("Brinmoss.CFG", config("roster.txt", board, "b.txt"));
  }
  int outs[2][2];
  pid_t runs[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(pipe(outs[k]), 0);
    onePagePipe(outs[k][0]);
    if (k == 1) {
      // Another program puts a board of its own in place meanwhile.
      first.write("other.ans", "another program's board");
      fs::rename(first / "other.ans", board);
    }
    runs[k] = launch({.dir = (k == 0 ? first : second).path(),
                      .out = outs[k][1],
                      .prepare = [] { return setpgid(0, 0) == 0; }});
    close(outs[k][1]);
    const std::string seen =
        readUntil(outs[k][0], "Writing ANSI User #: 1000 ");
    kill(runs[k], SIGSTOP);
    ASSERT_NE(seen.find("Writing ANSI User #: 1000 "), std::string::npos) << k;
  }
  EXPECT_EQ(leftovers(first.path()).size(), 2u);
  for (int k = 0; k < 2; ++k) {
    kill(runs[k], SIGCONT);
    drain(outs[k][0]);
    close(outs[k][0]);
    EXPECT_EQ(exitStatus(runs[k]), 0) << k;
    EXPECT_EQ(maskUpdate(first.read("a.ans")), whole[k]) << k;
  }
  EXPECT_EQ(leftovers(first.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace brinmoss::e2e

namespace brinmoss::e2e {
namespace {

// The web page and the data are written as boards are: a root run refuses
// a folder of theirs that another user can change before it opens
// anything for output, so the boards and an old page stay as they were.
TEST(Boards, WebPageUnderTheRootRunRules) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Workdir dir("root-web");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  fs::create_directories(dir / "www");
  dir.write("www/scores.html", "old page");
  EXPECT_EQ(chown((dir / "www").c_str(), kNobody, kNobody), 0);
  const int status = exitStatus(
      launch({.dir = dir.path(),
              .args = {"--html=www/scores.html", "--json=scores.json"}}));
  EXPECT_EQ(status, 75) << dir.read("stdout");
  EXPECT_NE(dir.read("stdout").find("Deleting Old ANSI Scoreboard\r\n\r\n"
                                    "Path/File access error in module"),
            std::string::npos)
      << dir.read("stdout");
  EXPECT_FALSE(dir.exists("a.ans"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read("www/scores.html"), "old page");
  EXPECT_FALSE(dir.exists("scores.json"));
  // Its folder root's own: written, the data after it.
  EXPECT_EQ(chown((dir / "www").c_str(), 0, 0), 0);
  EXPECT_EQ(exitStatus(launch(
                {.dir = dir.path(),
                 .args = {"--html=www/scores.html", "--json=scores.json"}})),
            0);
  EXPECT_NE(dir.read("www/scores.html").find("<pre>"), std::string::npos);
  EXPECT_NE(dir.read("scores.json").find("\"players\": ["), std::string::npos);
}

}  // namespace
}  // namespace brinmoss::e2e

namespace brinmoss::e2e {
namespace {

// A page in a folder that is not there, or in a file, is "Path not found"
// as a board's would be; the boards stay written.
TEST(Boards, WebPageInAMissingFolderIsPathNotFound) {
  for (const char* page : {"nodir/scores.html", "roster.txt/scores.html"}) {
    SCOPED_TRACE(page);
    Workdir dir("web-missing");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                                 .args = {std::string("--html=") + page}})),
              76);
    EXPECT_NE(dir.read("stdout").find("Writing HTML Scoreboard\r\n\r\n"
                                      "Path not found in module"),
              std::string::npos)
        << dir.read("stdout");
    EXPECT_NE(dir.read("a.txt").find(" with a score of "), std::string::npos);
  }
}

}  // namespace
}  // namespace brinmoss::e2e
