#include "app/verbose_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "host/forwarding_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/hosts/recording_host.h"
#include "tests/verbose_lines.h"

namespace brinmoss {
namespace {

using test::verboseLines;

// The machine's word on the board a.ans: root's, read-only.
class RootsBoard : public Diagnostics {
 public:
  PathReport describePath(const std::string& path) override {
    if (path != "/work/a.ans") return {};
    return {.known = true,
            .exists = true,
            .regular = true,
            .owner = "root",
            .mode = 0444};
  }
};

// A host that can lose the working directory that the name rules
// measure, as a real host does, and be given the machine's word.
class WordyHost : public ForwardingHost {
 public:
  explicit WordyHost(Host& base) : ForwardingHost(base) {}
  Diagnostics& diagnostics() override {
    return machine != nullptr ? *machine : ForwardingHost::diagnostics();
  }
  Diagnostics* machine = nullptr;
  std::optional<std::string> workingDirectory() override {
    if (refuseDirectory) return std::nullopt;
    return ForwardingHost::workingDirectory();
  }
  bool refuseDirectory = false;
};

TEST(VerboseHost, OneLinePerFileStep) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\r\nLPT1:BIN\r\np.txt\r\nYes\r\n");
  mem.addFile("/work/r.txt", "1\r\nA\r\n");
  mem.addDevice("/dev/lp0");
  int status = -1;
  // A new board is opened, created and opened again: one step, one line.
  // A device is named as configured, its options included.
  EXPECT_EQ(verboseLines(mem, &status),
            "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
            "brinmoss: reading 'r.txt' as /work/r.txt\n"
            "brinmoss: writing 'LPT1:BIN' as /dev/lp0\n"
            "brinmoss: writing 'p.txt' as /work/p.txt\n");
  EXPECT_EQ(status, 0);
  // The console's own devices have a line of their own too; a DOS name is
  // the path it opened, a name that ends in a period the name without it.
  mem.addFile("/work/Brinmoss.CFG", "ROSTER.\r\nscrn:\r\nCONS:\r\nYes\r\n");
  mem.addFile("/work/ROSTER", "1\r\nA\r\n");
  EXPECT_EQ(verboseLines(mem, &status),
            "brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
            "brinmoss: reading 'ROSTER.' as /work/ROSTER\n"
            "brinmoss: writing 'scrn:' as standard output\n"
            "brinmoss: writing 'CONS:' as standard output\n");
  EXPECT_EQ(status, 0);
}

// A run by root looks at each board before it writes any: the warnings
// and hints still speak of each board's own line of the configuration,
// and a warning is told once.
TEST(VerboseHost, RootRunNamesEachBoardsOwnLine) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\r\na.ans \r\nPIPE:\r\nYes\r\n");
  mem.addFile("/work/r.txt", "1\r\nA\r\n");
  class RootHost : public ForwardingHost {
   public:
    using ForwardingHost::ForwardingHost;
    bool runByAdministrator() override { return true; }
  } host(mem);
  int status = -1;
  const std::string lines = verboseLines(host, &status);
  EXPECT_EQ(status, 68);
  const std::string warning =
      "brinmoss: 'a.ans ': the name ends in 1 space, which is part of the "
      "name: the file written is not 'a.ans'; take it off the end of line 2 "
      "of Brinmoss.CFG\n";
  const std::size_t at = lines.find(warning);
  EXPECT_NE(at, std::string::npos) << lines;
  EXPECT_EQ(lines.find(warning, at + 1), std::string::npos) << lines;
  EXPECT_NE(lines.find("brinmoss: 'PIPE:': line 3 of Brinmoss.CFG, the plain "
                       "board's path: mend that line if it names the wrong "
                       "file\n"),
            std::string::npos)
      << lines;
}

// The working directory is asked for once per run, however many relative
// paths the lines show, a failure's among them.
TEST(VerboseHost, WorkingDirectoryReadOnce) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\r\na.ans\r\nm/p.txt\r\nYes\r\n");
  mem.addFile("/work/r.txt", "1\r\nA\r\n");
  RecordingHost host(mem);
  int status = -1;
  const std::string lines = verboseLines(host, &status);
  EXPECT_EQ(status, 76);
  EXPECT_NE(lines.find("'m/p.txt' as /work/m/p.txt"), std::string::npos)
      << lines;
  EXPECT_EQ(host.count(HostCall::WorkingDirectory, ""), 1u);
}

// The failure line names the file of the step under way as configured;
// the host path that was tried and the host's reason when a host call
// failed; the host's reason alone when the host could not give what the
// name rules measure. After it, the hints at the usual mistakes.
TEST(VerboseHost, FailureLinesAndHints) {
  const std::string roster = "1\r\nA\r\n";
  const struct Case {
    const char* label;
    std::string config;
    std::string rosterBytes;
    std::function<void(MemHost&, WordyHost&)> setUp;
    int status;
    std::string lines;  // the last lines written
  } cases[] = {
      {"missing roster", "m.txt\r\na.ans\r\np.txt\r\nYes\r\n", roster,
       [](MemHost& mem, WordyHost&) { mem.words = "No such file"; }, 53,
       "brinmoss: File not found: 'm.txt' as /work/m.txt: No such file\n"
       "brinmoss: 'm.txt': line 1 of Brinmoss.CFG, the roster's path, "
       "resolved to /work/m.txt: mend that line if it names the wrong "
       "file\n"},
      {"short write", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", roster,
       [](MemHost& mem, WordyHost&) { mem.diskFree = 10; }, 61,
       "brinmoss: Disk full: 'a.ans' as /work/a.ans.brinmoss-new\n"},
      {"no host call failed", "r.txt\r\n", roster, nullptr, 62,
       "brinmoss: Input past end of file: 'Brinmoss.CFG'\n"},
      {"bad name", "r\"x.txt\r\na.ans\r\np.txt\r\nYes\r\n", roster, nullptr, 64,
       "brinmoss: Bad file name: 'r\"x.txt'\n"
       "brinmoss: 'r\"x.txt': line 1 of Brinmoss.CFG, the roster's path: "
       "mend that line if it names the wrong file\n"},
      {"device that is not there", "r.txt\r\nPIPE:\r\np.txt\r\nYes\r\n", roster,
       nullptr, 68,
       "brinmoss: Device unavailable: 'PIPE:'\n"
       "brinmoss: 'PIPE:': line 2 of Brinmoss.CFG, the colour board's path: "
       "mend that line if it names the wrong file\n"},
      {"no working directory", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", roster,
       [](MemHost&, WordyHost& host) { host.refuseDirectory = true; }, 68,
       "brinmoss: Device unavailable: 'Brinmoss.CFG': the working directory "
       "no longer exists\n"},
      {"no such drive", "C:\\BBS\\R.TXT\r\na.ans\r\np.txt\r\nYes\r\n", roster,
       nullptr, 68,
       "brinmoss: Device unavailable: 'C:\\BBS\\R.TXT': BRINMOSS_DRIVE_C is "
       "not set\n"
       "brinmoss: 'C:\\BBS\\R.TXT': BRINMOSS_DRIVE_C gives the folder that "
       "stands for drive C: (for example BRINMOSS_DRIVE_C=/srv/bbs); set it "
       "where the run starts\n"
       "brinmoss: 'C:\\BBS\\R.TXT': line 1 of Brinmoss.CFG, the roster's "
       "path: mend that line if it names the wrong file\n"},
      {"LF-only configuration", "r.txt\na.ans\np.txt\nYes\n", roster, nullptr,
       62,
       "brinmoss: Input past end of file: 'Brinmoss.CFG'\n"
       "brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF line "
       "ends only: unix2dos /work/Brinmoss.CFG (Debian's dos2unix package) or "
       "sed -i 's/\\r*$/\\r/' /work/Brinmoss.CFG ends every line in CR "
       "LF\n"},
      {"LF-only roster", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", "1\nA\n",
       nullptr, 62,
       "brinmoss: Input past end of file: 'r.txt'\n"
       "brinmoss: 'r.txt': lines end at CR; this file has LF line ends "
       "only: unix2dos /work/r.txt (Debian's dos2unix package) or sed -i "
       "'s/\\r*$/\\r/' /work/r.txt ends every line in CR LF\n"},
      {"trailing spaces", "r.txt  \r\na.ans\r\np.txt\r\nYes\r\n", roster,
       nullptr, 53,
       "brinmoss: 'r.txt  ': the name ends in 2 spaces, which are part of "
       "the name: the file read is not 'r.txt'; take them off the end of "
       "line 1 of Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt  ' as /work/r.txt  \n"
       "brinmoss: File not found: 'r.txt  ' as /work/r.txt  \n"
       "brinmoss: 'r.txt  ': line 1 of Brinmoss.CFG, the roster's path, "
       "resolved to /work/r.txt  : mend that line if it names the wrong "
       "file\n"},
      {"one trailing space", "r.txt \r\na.ans\r\np.txt\r\nYes\r\n", roster,
       nullptr, 53,
       "brinmoss: 'r.txt ': the name ends in 1 space, which is part of the "
       "name: the file read is not 'r.txt'; take it off the end of line 1 "
       "of Brinmoss.CFG\n"
       "brinmoss: reading 'r.txt ' as /work/r.txt \n"
       "brinmoss: File not found: 'r.txt ' as /work/r.txt \n"
       "brinmoss: 'r.txt ': line 1 of Brinmoss.CFG, the roster's path, "
       "resolved to /work/r.txt : mend that line if it names the wrong "
       "file\n"},
      {"board this user may not write", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n",
       roster,
       [](MemHost& mem, WordyHost&) {
         mem.addFile("/work/a.ans", "old");
         mem.node("/work/a.ans").readOnly = true;
       },
       75,
       "brinmoss: Path/File access error: 'a.ans' as /work/a.ans\n"
       "brinmoss: 'a.ans': the file exists and this user may not write it; "
       "its owner is root\n"},
  };
  for (const Case& c : cases) {
    MemHost mem;
    mem.addFile("/work/Brinmoss.CFG", c.config);
    mem.addFile("/work/r.txt", c.rosterBytes);
    WordyHost host(mem);
    RootsBoard machine;
    host.machine = &machine;
    if (c.setUp) c.setUp(mem, host);
    int status = -1;
    const std::string lines = verboseLines(host, &status);
    EXPECT_EQ(status, c.status) << c.label;
    ASSERT_GE(lines.size(), c.lines.size()) << c.label << "\n" << lines;
    EXPECT_EQ(lines.substr(lines.size() - c.lines.size()), c.lines)
        << c.label << "\n"
        << lines;
    // Every line is whole, and the failure line follows the step's line.
    EXPECT_EQ(lines.back(), '\n') << c.label;
  }
}

// For the journal, the failure line and its hints carry the error
// priority, the other lines the informational one.
TEST(VerboseHost, JournalPrefixes) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\nx\n");
  int status = -1;
  EXPECT_EQ(verboseLines(mem, &status, {.journal = true}),
            "<6>brinmoss: reading 'Brinmoss.CFG' as /work/Brinmoss.CFG\n"
            "<3>brinmoss: Input past end of file: 'Brinmoss.CFG'\n"
            "<3>brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF "
            "line ends only: unix2dos /work/Brinmoss.CFG (Debian's dos2unix "
            "package) or sed -i 's/\\r*$/\\r/' /work/Brinmoss.CFG ends every "
            "line in CR LF\n");
  EXPECT_EQ(status, 62);

  // A warning on a run that completes: <4>.
  MemHost spaced;
  spaced.addFile("/work/Brinmoss.CFG", "r.txt\r\na.ans \r\np.txt\r\nY\r\n");
  spaced.addFile("/work/r.txt", "1\r\nA\r\n");
  const std::string lines = verboseLines(spaced, &status, {.journal = true});
  EXPECT_EQ(status, 0);
  EXPECT_NE(lines.find("\n<4>brinmoss: 'a.ans ': the name ends in 1 space"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\n<6>brinmoss: writing 'a.ans ' as /work/a.ans \n"),
            std::string::npos)
      << lines;
}

// A lock held by another run is told as the wait for it begins, before
// the failure that ends the wait, once, through every host in between.
TEST(VerboseHost, TellsTheWaitForALock) {
  MemHost mem;
  mem.addFile("/work/Brinmoss.CFG", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n");
  mem.addFile("/work/r.txt", "1\r\nA\r\n");
  mem.addFile("/work/a.ans", "old");
  mem.lockedElsewhere.insert("/work/a.ans");
  ForwardingHost between(mem);
  int status = -1;
  const std::string lines = test::verboseLines(between, &status);
  EXPECT_EQ(status, 70);
  const std::string tail =
      "brinmoss: writing 'a.ans' as /work/a.ans\n"
      "brinmoss: waiting for 'a.ans' as /work/a.ans: another run holds it "
      "locked; the wait lasts up to 30 seconds\n"
      "brinmoss: Permission denied: 'a.ans' as /work/a.ans";
  EXPECT_NE(lines.find(tail), std::string::npos) << lines;
  // The notice went with the verbose host.
  Handle handle = -1;
  ASSERT_EQ(mem.openWrite("/work/a.ans", &handle), HostError::None);
  EXPECT_EQ(mem.lockFile(handle), HostError::SharingViolation);
  mem.close(handle);
}

// With --config the lines and the hints name FILE, as typed.
TEST(VerboseHost, SecondConfigurationIsNamedAsGiven) {
  const RunOptions options = {.noWait = true, .configFile = "doors/TOP10.CFG"};
  const struct {
    std::string config;
    int status;
    std::string lines;
  } cases[] = {
      {"r.txt\r\na.ans\r\np.txt\r\nYes\r\n", 0,
       "brinmoss: reading 'doors/TOP10.CFG' as /work/doors/TOP10.CFG\n"
       "brinmoss: reading 'r.txt' as /work/r.txt\n"
       "brinmoss: writing 'a.ans' as /work/a.ans\n"
       "brinmoss: writing 'p.txt' as /work/p.txt\n"},
      {"r.txt\na.ans\np.txt\nYes\n", 62,
       "brinmoss: reading 'doors/TOP10.CFG' as /work/doors/TOP10.CFG\n"
       "brinmoss: Input past end of file: 'doors/TOP10.CFG'\n"
       "brinmoss: 'doors/TOP10.CFG': lines end at CR; this file has LF line "
       "ends only: unix2dos /work/doors/TOP10.CFG (Debian's dos2unix package) "
       "or sed -i 's/\\r*$/\\r/' /work/doors/TOP10.CFG ends every line in CR "
       "LF\n"},
      {"\xEF\xBB\xBFr.txt\r\na.ans\r\np.txt\r\nYes\r\n", 53, ""},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.addFile("/work/doors/TOP10.CFG", c.config);
    host.addFile("/work/r.txt", "1\r\nA\r\n");
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(runVerbose(host, out, options), c.status);
    std::rewind(out);
    std::string lines;
    for (int ch; (ch = std::fgetc(out)) != EOF;)
      lines.push_back(static_cast<char>(ch));
    std::fclose(out);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    } else {
      EXPECT_NE(lines.find("brinmoss: 'doors/TOP10.CFG': the file begins with "
                           "a UTF-8 byte-order mark"),
                std::string::npos)
          << lines;
      EXPECT_NE(lines.find("sed -i '1s/^\\xEF\\xBB\\xBF//' "
                           "doors/TOP10.CFG\n"),
                std::string::npos)
          << lines;
    }
  }
}

}  // namespace
}  // namespace brinmoss
