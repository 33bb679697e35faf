#include "app/verbose_host.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/run_sequence.h"
#include "host/fault_host.h"
#include "host/mem_host.h"

namespace brinmoss {
namespace {

// The lines a verbose run on `host` writes, and its status.
std::string verboseLines(Host& host, int* status) {
  std::FILE* out = std::tmpfile();
  VerboseHost verbose(host, out);
  *status = runBrinmoss(verbose, {false, [&](FailureCode code) {
                                    verbose.reportFailure(failureText(code));
                                  }});
  std::rewind(out);
  std::string lines;
  for (int c; (c = std::fgetc(out)) != EOF;)
    lines.push_back(static_cast<char>(c));
  std::fclose(out);
  return lines;
}

TEST(VerboseHost, OneLinePerFileStepAndTheFailingFile) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\r\nLPT1:\r\np.txt\r\nYes\r\n");
  mem.addFile("/work/r.txt", "1\r\nA\r\n");
  mem.addDevice("/dev/lp0");
  int status = -1;
  // A new board is opened, created and opened again: one step, one line.
  EXPECT_EQ(verboseLines(mem, &status),
            "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
            "brinmoss: reading 'r.txt' as /work/r.txt\n"
            "brinmoss: writing 'LPT1:' as /dev/lp0\n"
            "brinmoss: writing 'p.txt' as /work/p.txt\n");
  EXPECT_EQ(status, 0);

  // The call that failed names its file; a failure of no host call (past
  // the end of the file) names none.
  MemHost full;
  full.addFile("/work/Brinmoss.CFG", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n");
  full.addFile("/work/r.txt", "1\r\nA\r\n");
  full.diskFree = 10;
  EXPECT_NE(verboseLines(full, &status)
                .find("brinmoss: Disk full: 'a.ans' as /work/a.ans\n"),
            std::string::npos);
  EXPECT_EQ(status, 61);
  MemHost shortConfig;
  shortConfig.addFile("/work/Brinmoss.CFG", "r.txt\r\n");
  EXPECT_NE(verboseLines(shortConfig, &status)
                .find("\nbrinmoss: Input past end of file\n"),
            std::string::npos);
}

}  // namespace
}  // namespace brinmoss
