// The built program on the real host: a standard input that is closed.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

// A run started with standard input closed: the first file the run opens
// would get descriptor 0; the run is the run it would have been.
TEST(StandardInput, ClosedStandardInputChangesNothing) {
  Workdir dir("stdin-closed");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  ASSERT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  const std::string transcript = dir.read("stdout");
  const std::string ansi = maskUpdate(dir.read("a.ans"));
  const std::string plain = maskUpdate(dir.read("a.txt"));
  fs::remove(dir / "a.ans");
  fs::remove(dir / "a.txt");
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .prepare =
                                   [] {
                                     close(0);
                                     return true;
                                   }})),
            0);
  EXPECT_EQ(dir.read("stdout"), transcript);
  EXPECT_EQ(maskUpdate(dir.read("a.ans")), ansi);
  EXPECT_EQ(maskUpdate(dir.read("a.txt")), plain);
  EXPECT_EQ(dir.errors(), "");
}

}  // namespace
}  // namespace brinmoss::e2e
