/*
 * Runs the check over small in-memory disks and compares everything it writes, its exit status and
 * the calls it makes with what is expected. A table gives each case a configuration, a roster and
 * a set of options. The check sees the disk through a recording wrapper, and a plain run with the
 * same options then works on its own copy of the disk. Both must end with the same status, which
 * ties the check's forecast to what a run really does.
 */
#include "app/check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/run_sequence.h"
#include "tests/hosts/mem_host.h"
#include "tests/hosts/recording_host.h"
#include "tests/verbose_lines.h"

namespace brinmoss {
namespace {

// What --check with `options` writes on `host`, and its status.
std::string checkLines(Host& host, int* status,
                       const RunOptions& options = {}) {
  // The settings argument keeps its default, so the lines depend only on the host and the options.
  return test::linesOf(
      [&](std::FILE* out) { return runCheck(host, out, options); }, status);
}

// Two complete records, 9 for Anna and 8 for Bea. Appending one more score line leaves a record
// without its name, which is how a case below gets its end-of-file failure.
const std::string kRoster = "9\r\nAnna\r\n8\r\nBea\r\n";

// --check reads as a run reads, tells every problem it meets (not only the
// first), and exits as the run would: with the first failure's number, or
// 0 when the run would complete. It opens nothing for output and writes
// nothing on the console.
TEST(Check, TellsEveryProblemAndExitsAsTheRunWould) {
  // Where several steps fail, the status is that of the earliest: the third case has a short
  // roster (62), then a device and a folder that fail, and exits with 62. The short configuration
  // shows the other rule: when it cannot be read, no later step is tried, so the roster is not
  // mentioned.
  const struct {
    const char* label;
    std::string config;
    std::string roster;
    int status;  // the status of a plain run too
    // Compared as a whole, so the order of the steps and the summary count as much as the wording.
    std::string lines;
    RunOptions options = {};
  } cases[] = {
      {"a run that completes", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", kRoster, 0,
       "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt' as /work/r.txt\n"
       "brinmoss: would write 'a.ans' as /work/a.ans\n"
       "brinmoss: would write 'p.txt' as /work/p.txt\n"
       "brinmoss: check: no problem; a run would complete\n"},
      {"warnings alone", "r.txt\r\na.ans \r\np.txt\r\nYes\r\n",
       "\xEF\xBB\xBF" + kRoster, 0,
       "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt' as /work/r.txt\n"
       "brinmoss: 'r.txt' as /work/r.txt: the file begins with a UTF-8 "
       "byte-order mark (\\xEF\\xBB\\xBF), which the run reads as part of line "
       "1, the first score; save it again without one (Notepad: Save As, "
       "encoding ANSI), or sed -i '1s/^\\xEF\\xBB\\xBF//' /work/r.txt\n"
       "brinmoss: 'a.ans ': the name ends in 1 space, which is part of the "
       "name: the file written is not 'a.ans'; take it off the end of line 2 "
       "of Brinmoss.CFG\n"
       "brinmoss: would write 'a.ans ' as /work/a.ans \n"
       "brinmoss: would write 'p.txt' as /work/p.txt\n"
       "brinmoss: check: 2 warnings; a run would complete\n"},
      {"a roster and a board that fail", "r.txt\r\nPIPE:\r\nno\\p.txt\r\nY\r\n",
       kRoster + "7\r\n", 62,
       "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt' as /work/r.txt\n"
       "brinmoss: Input past end of file: 'r.txt'\n"
       "brinmoss: Device unavailable: 'PIPE:'\n"
       "brinmoss: 'PIPE:': line 2 of Brinmoss.CFG, the colour board's path: "
       "mend that line if it names the wrong file\n"
       "brinmoss: would write 'no\\p.txt' as /work/no/p.txt\n"
       "brinmoss: Path not found: 'no\\p.txt' as /work/no/p.txt: a directory "
       "of the path does not exist\n"
       "brinmoss: 'no\\p.txt': the folder /work/no does not exist: mkdir -p "
       "/work/no, then chown it to the BBS user (chown bbs /work/no)\n"
       "brinmoss: 'no\\p.txt': line 3 of Brinmoss.CFG, the plain board's "
       "path, resolved to /work/no/p.txt: mend that line if it names the "
       "wrong file\n"
       "brinmoss: check: 3 problems; a run would fail with Input past end "
       "of file (status 62)\n"},
      {"a short configuration", "r.txt\r\n", kRoster, 62,
       "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
       "brinmoss: Input past end of file: 'Brinmoss.CFG'\n"
       "brinmoss: check: 1 problem; a run would fail with Input past end of "
       "file (status 62)\n"},
      {"a page in a folder that is not there",
       "r.txt\r\na.ans\r\np.txt\r\nYes\r\n",
       kRoster,
       76,
       "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt' as /work/r.txt\n"
       "brinmoss: would write 'a.ans' as /work/a.ans\n"
       "brinmoss: would write 'p.txt' as /work/p.txt\n"
       "brinmoss: would write 'www/s.html' as /work/www/s.html\n"
       "brinmoss: Path not found: 'www/s.html' as /work/www/s.html: a "
       "directory of the path does not exist\n"
       "brinmoss: 'www/s.html': the folder /work/www does not exist: mkdir -p "
       "/work/www, then chown it to the BBS user (chown bbs /work/www)\n"
       "brinmoss: would write 's.json' as /work/s.json\n"
       "brinmoss: check: 1 problem; a run would fail with Path not found "
       "(status 76)\n",
       {.webPagePath = "www/s.html", .rankingDataPath = "s.json"}},
  };
  for (const auto& c : cases) {
    MemHost mem;
    mem.addFile("/work/Brinmoss.CFG", c.config);
    mem.addFile("/work/r.txt", c.roster);
    // Copied before the check runs, so that the plain run starts from the same files and writes
    // its boards to the copy, leaving `mem` to show only what the check did.
    MemHost plain = mem;
    RecordingHost host(mem);
    // No case expects -1, so a status that was never stored fails the comparison.
    int status = -1;
    const std::string lines = checkLines(host, &status, c.options);
    EXPECT_EQ(status, c.status) << c.label;
    RunOptions run = c.options;
    // A case that fails must not wait for a key.
    run.noWait = true;
    EXPECT_EQ(runBrinmoss(plain, run), c.status) << c.label;
    EXPECT_EQ(lines, c.lines) << c.label;
    EXPECT_EQ(mem.console, "") << c.label;
    // Opening and reading files is allowed, since the check reads the configuration and the
    // roster; what may not appear is a call that creates, replaces, removes or writes a file, or
    // opens a device.
    for (const CallRecord& call : host.log()) {
      EXPECT_TRUE(call.call != HostCall::OpenWrite &&
                  call.call != HostCall::CreateFile &&
                  call.call != HostCall::CreateNew &&
                  call.call != HostCall::ReplaceFile &&
                  call.call != HostCall::RemoveNew &&
                  call.call != HostCall::Write &&
                  call.call != HostCall::OpenDevice)
          << c.label << ": " << describe(call);
    }
    // Holds after a failed read too, because each step closes the channels whatever its body
    // threw.
    EXPECT_EQ(mem.openHandles(), 0U) << c.label;
  }
}

}  // namespace
}  // namespace brinmoss
