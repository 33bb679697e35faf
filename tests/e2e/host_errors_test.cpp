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
    const pid_t child = launch(
        {.dir = dir.path(), .prepare = [&] { return installFault(c.fault); }});
    const int status = exitStatus(child);
    if (status == kNotAllowed)
      GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_EQ(status, c.status) << c.what << "\n" << dir.read("stdout");
  }
}

}  // namespace
}  // namespace brinmoss::e2e
