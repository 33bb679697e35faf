// The built program on the real host: host errors injected at the system call.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

// Host errors that the machine cannot make on demand, injected at the
// system call: each is the failure that the DOS tool gave for the device
// condition it stands for.
TEST(HostErrors, InjectedAtTheSystemCall) {
  const struct {
    const char* what;
    SyscallFault fault;
    int status;
  } cases[] = {
      {"no medium at a board's open",
       {SYS_openat, ENOMEDIUM, 2, O_ACCMODE, O_WRONLY},
       71},
      {"wrong medium type at a board's open",
       {SYS_openat, EMEDIUMTYPE, 2, O_ACCMODE, O_WRONLY},
       72},
      {"read-only file system at a board's open",
       {SYS_openat, EROFS, 2, O_ACCMODE, O_WRONLY},
       70},
      {"I/O error while cutting a board", {SYS_ftruncate, EIO}, 57},
      {"I/O error while seeking to a board's end",
       {SYS_lseek, EIO, 2, 0xFFFFFFFFu, SEEK_END},
       57},
      // The channel reads 512 bytes at a time; the loader never does.
      {"I/O error while reading", {SYS_read, EIO, 2, 0xFFFFFFFFu, 512}, 57},
  };
  for (const auto& c : cases) {
    Workdir dir("seccomp");
    dir.write("roster.txt", kRoster);
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    // A board written in place (a second hard link) is the one cut.
    if (c.fault.number == SYS_ftruncate) {
      dir.write("a.ans", "old board\r\n");
      fs::create_hard_link(dir / "a.ans", dir / "linked");
    }
    const pid_t child = launch(
        {.dir = dir.path(), .prepare = [&] { return installFault(c.fault); }});
    const int status = exitStatus(child);
    if (status == kNotAllowed)
      GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_EQ(status, c.status) << c.what << "\n" << dir.read("stdout");
  }
}

// The path of `program` on PATH; "" when it is not there.
std::string programPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Every fallible call of writing a board out, reading a roster and
// opening a board, made to fail once by strace at the system call: the
// failure number, and the --verbose failure line that names the host path
// of the failed call and the system's own words. The run is traced once to
// find which call of its kind (the nth openat, the nth write) is the one
// meant, then run again with that call failing.
TEST(HostErrors, EveryCallFailingTellsItsPathAndWords) {
  const std::string strace = programPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  enum Board { Exists, Linked, Missing, Leftover };
  const struct Case {
    const char* call;  // what the run was doing
    // strace's names (a class for fstat); a run by root renames and
    // removes relative to the folder it checked (renameat, unlinkat)
    const char* syscall;
    const char* line;  // the call meant: a pattern of its trace line
    const char* error;
    // a.ans: whole, in place (two links), new, or whole with a killed
    // run's new file beside it
    Board board;
    int status;
    const char* path;   // the host path the line names; "": no failure line
    const char* words;  // strerror's words
  } cases[] = {
      {"open", "openat", R"("a\.ans", O_WRONLY)", "EACCES", Exists, 75, "a.ans",
       "Permission denied"},
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "ENOSPC",
       Exists, 61, "a.ans.brinmoss-new", "No space left on device"},
      // No reason to write in place: the run fails, the old board stays.
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "EMFILE",
       Exists, 67, "a.ans.brinmoss-new", "Too many open files"},
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "EIO",
       Exists, 57, "a.ans.brinmoss-new", "Input/output error"},
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "ENOMEM",
       Exists, 7, "a.ans.brinmoss-new", "Cannot allocate memory"},
      // A folder where the run may not create: in place.
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "EACCES",
       Exists, 0, "", ""},
      {"create", "openat", R"("a\.ans\.brinmoss-new\.\d+", .*O_EXCL)", "EDQUOT",
       Exists, 61, "a.ans.brinmoss-new", "Disk quota exceeded"},
      {"create a board that does not exist", "openat",
       R"("a\.ans\.brinmoss-new\.\d+", .*O_CREAT)", "ENOSPC", Missing, 67,
       "a.ans.brinmoss-new", "No space left on device"},
      {"read", "read", R"(roster\.txt>, .*512\))", "EIO", Exists, 57,
       "roster.txt", "Input/output error"},
      {"write", "write", R"(a\.ans\.brinmoss-new\.\d+>)", "ENOSPC", Exists, 61,
       "a.ans.brinmoss-new", "No space left on device"},
      {"write", "write", R"(a\.ans\.brinmoss-new\.\d+>)", "EDQUOT", Exists, 61,
       "a.ans.brinmoss-new", "Disk quota exceeded"},
      {"write", "write", R"(a\.ans\.brinmoss-new\.\d+>)", "EIO", Exists, 57,
       "a.ans.brinmoss-new", "Input/output error"},
      {"seek", "lseek", R"(a\.ans\.brinmoss-new\.\d+>, 0, SEEK_END)", "EIO",
       Exists, 57, "a.ans.brinmoss-new", "Input/output error"},
      {"seek", "lseek", R"(a\.ans\.brinmoss-new\.\d+>, 0, SEEK_END)", "ENOSPC",
       Exists, 61, "a.ans.brinmoss-new", "No space left on device"},
      {"cut", "ftruncate", R"(a\.ans>)", "ENOSPC", Linked, 61, "a.ans",
       "No space left on device"},
      {"cut", "ftruncate", R"(a\.ans>)", "EDQUOT", Linked, 61, "a.ans",
       "Disk quota exceeded"},
      {"cut", "ftruncate", R"(a\.ans>)", "EIO", Linked, 57, "a.ans",
       "Input/output error"},
      {"lock", "flock", R"(a\.ans>)", "EIO", Exists, 57, "a.ans",
       "Input/output error"},
      {"facts", "%fstat", R"(a\.ans>, "")", "EIO", Exists, 57, "a.ans",
       "Input/output error"},
      {"facts", "%fstat", R"(a\.ans>, "")", "ENOMEM", Exists, 7, "a.ans",
       "Cannot allocate memory"},
      {"replace", "rename,renameat", R"("a\.ans")", "ENOSPC", Exists, 61,
       "a.ans", "No space left on device"},
      {"replace", "rename,renameat", R"("a\.ans")", "EDQUOT", Exists, 61,
       "a.ans", "Disk quota exceeded"},
      // A board that is a mount point: written in place, nothing to tell.
      {"replace", "rename,renameat", R"("a\.ans")", "EBUSY", Exists, 0, "", ""},
      {"replace", "rename,renameat", R"("a\.ans")", "EXDEV", Exists, 0, "", ""},
      // The leftover of a killed run that cannot be removed: nothing to
      // tell, and the run's own new file has a name of its own.
      {"remove", "unlink,unlinkat", R"("a\.ans\.brinmoss-new")", "EACCES",
       Leftover, 0, "", ""},
      {"close", "close", R"(a\.ans\.brinmoss-new\.\d+>)", "ENOSPC", Exists, 61,
       "a.ans.brinmoss-new", "No space left on device"},
      {"close", "close", R"(a\.ans\.brinmoss-new\.\d+>)", "EIO", Exists, 57,
       "a.ans.brinmoss-new", "Input/output error"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.call) + " " + c.error;
    SCOPED_TRACE(what);
    Workdir dir("inject");
    const std::string trace = (dir / "trace").string();
    const auto run = [&](const std::string& inject) {
      dir.write("roster.txt", kRoster);
      dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
      fs::remove(dir / "a.ans");
      fs::remove(dir / "a.ans.brinmoss-new");
      fs::remove(dir / "linked");
      if (c.board != Missing) dir.write("a.ans", "old board\r\n");
      if (c.board == Linked)
        fs::create_hard_link(dir / "a.ans", dir / "linked");
      if (c.board == Leftover) dir.write("a.ans.brinmoss-new", "partial");
      std::vector<std::string> args = {"-f",
                                       "-qq",
                                       "-y",
                                       "-o",
                                       trace,
                                       "-e",
                                       std::string("trace=") + c.syscall};
      if (!inject.empty()) args.insert(args.end(), {"-e", inject});
      args.insert(args.end(), {BRINMOSS_BINARY, "--verbose", "--no-wait"});
      return exitStatus(launch({.dir = dir.path(),
                                .env = {{"ASAN_OPTIONS", "detect_leaks=0"}},
                                .args = args,
                                .binary = strace.c_str()}));
    };
    // Which call of its kind is the one meant.
    ASSERT_EQ(run(""), 0) << dir.errors();
    const std::regex meant(c.line);
    static const std::regex kCall(R"(^\d+\s+(\w+)\()");
    std::map<std::string, int> seen;
    std::string name;
    int nth = 0;
    std::istringstream lines(dir.read("trace"));
    for (std::string line; std::getline(lines, line);) {
      std::smatch call;
      if (!std::regex_search(line, call, kCall)) continue;
      const int count = ++seen[call[1]];
      if (std::regex_search(line, meant)) {
        name = call[1];
        nth = count;
        break;
      }
    }
    ASSERT_GT(nth, 0) << "no such call in the trace:\n" << dir.read("trace");
    const int status = run("inject=" + name + ":error=" + c.error +
                           ":when=" + std::to_string(nth));
    // The new file's own part (the process number) told as written.
    static const std::regex kOwnPart(R"(\.brinmoss-new\.\d+)");
    const std::string errors =
        std::regex_replace(dir.errors(), kOwnPart, ".brinmoss-new");
    if (errors.find("strace: ") != std::string::npos)
      GTEST_SKIP() << "strace cannot inject here: " << errors;
    EXPECT_EQ(status, c.status) << errors;
    // A failed run leaves a board that existed byte for byte; one that
    // went on wrote it whole, in place or not.
    if (c.board == Exists) {
      if (c.status != 0) {
        EXPECT_EQ(dir.read("a.ans"), "old board\r\n");
      } else {
        EXPECT_NE(dir.read("a.ans").find("Alice"), std::string::npos);
      }
    }
    if (*c.path == '\0') {
      EXPECT_EQ(errors.find(": '"), std::string::npos) << errors;
      continue;
    }
    const std::string told = " as " + (dir / c.path).string() + ": " + c.words;
    EXPECT_NE(errors.find(told + "\n"), std::string::npos)
        << "expected ..." << told << "\n"
        << errors;
  }
}

}  // namespace
}  // namespace brinmoss::e2e
