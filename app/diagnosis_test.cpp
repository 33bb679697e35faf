/*
 * Checks the escaping of names and the exact lines that follow a failure, using files held in
 * memory. The hosts are layered: MemHost keeps the tree, a wrapper such as RightsHost refuses
 * chosen calls, and verboseLines puts MachineHost on top so that questions about the machine are
 * answered from the same tree. The table test compares the end of the output with the expected
 * lines. Two further tests cover a second reading that cannot open its file and a console that
 * must stay the same with --verbose.
 */
#include "app/diagnosis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/run_sequence.h"
#include "app/verbose_host.h"
#include "host/forwarding_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/verbose_lines.h"

namespace brinmoss {
namespace {

TEST(ShownText, ControlBytesAndAByteOrderMarkAreEscaped) {
  // The literal is split because a hex escape takes every hex digit that follows: joined, the C of
  // the path would become part of \xBF.
  EXPECT_EQ(shownText("\xEF\xBB\xBF"
                      "C:\\BBS\\R.TXT"),
            "\\xEF\\xBB\\xBFC:\\BBS\\R.TXT");
  EXPECT_EQ(shownText("a\tb\x7f"), "a\\x09b\\x7F");
  // Neither the two-byte letter nor an EF without the rest of the mark may be escaped.
  EXPECT_EQ(shownText("J\xc3\xbcrgen \xEF"), "J\xc3\xbcrgen \xEF");
}

// A host whose files can refuse reading or making, as a real host's
// rights do.
class RightsHost : public ForwardingHost {
 public:
  explicit RightsHost(Host& base) : ForwardingHost(base) {}
  HostStatus openRead(const std::string& path, Handle* handle) override {
    // Compared with the path just as the run passes it, which is relative here, so a case sets
    // "locked/r.txt" and not the /work form.
    if (path == refuseRead)
      return HostStatus(HostError::AccessDenied, HostAction::Open, path, "");
    return ForwardingHost::openRead(path, handle);
  }
  // The new file of a board that does not exist.
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override {
    // The new file's stem is the board's name, a dot and more, as in shut/a.ans.brinmoss-new. The
    // dot in the comparison keeps a longer name such as a.ansi from matching. Without the check
    // for empty, the prefix would be a bare dot and refuse any stem that starts with one.
    if (!refuseCreate.empty() && stem.rfind(refuseCreate + ".", 0) == 0)
      return HostStatus(HostError::AccessDenied, HostAction::Create, stem, "");
    return ForwardingHost::createNew(stem, like, handle, made);
  }
  std::string refuseRead;
  std::string refuseCreate;
};

struct Case {
  const char* label;
  std::string config;
  std::string roster;
  // May be null, for a case that needs only its two files.
  std::function<void(MemHost&, RightsHost&)> setUp;
  int status;
  std::string lines;  // the last lines written
};

// The file facts of the in-memory tree: its files are regular and this
// user's (bbs), writable unless read-only; /work/locked holds root's
// files, and the folder /work/shut is root's and closed to this user.
PathReport memFacts(MemHost& mem, const std::string& path) {
  PathReport facts;
  facts.known = true;
  // Known but not existing is an answer of its own: it is what makes failureNotes go on and
  // describe the folder of a board still to be made.
  if (!mem.exists(path)) return facts;
  const MemHost::Node& node = mem.node(path);
  // Ownership comes from the path alone: anything that begins with /work/locked, but of /work/shut
  // only the folder itself.
  const bool root = path.rfind("/work/locked", 0) == 0 || path == "/work/shut";
  facts.exists = true;
  facts.directory = node.directory;
  facts.regular = !node.directory && !node.device;
  facts.owner = root ? "root" : "bbs";
  facts.ownerIsUser = !root;
  // The read-only flag wins over ownership, so root's read-only board shows 0444, root's other
  // files 0600 and this user's 0644.
  facts.mode = node.readOnly ? 0444 : root ? 0600 : 0644;
  facts.readable = !root;
  facts.writable = !node.readOnly && !root;
  return facts;
}

// What the machine says of the in-memory tree, the run's user bbs.
class MemDiagnostics : public Diagnostics {
 public:
  explicit MemDiagnostics(MemHost& mem) : mem_(mem) {}
  PathReport describePath(const std::string& path) override {
    return memFacts(mem_, path);
  }
  // Must stay the name that memFacts gives as owner, or ownerIsUser and the suggested chown would
  // contradict each other.
  std::string runUser() override { return "bbs"; }

 private:
  MemHost& mem_;
};

// `base`, answering what --verbose asks of the machine with `machine`.
class MachineHost : public ForwardingHost {
 public:
  MachineHost(Host& base, Diagnostics& machine)
      : ForwardingHost(base), machine_(machine) {}
  // The only call answered here; the rest goes to the base host, so refusals of a wrapper below
  // still take effect.
  Diagnostics& diagnostics() override { return machine_; }

 private:
  Diagnostics& machine_;
};

// `mem` is passed beside `host` because the host may be a wrapper, and the facts must come from
// the tree beneath it. Both helpers live only for this call, which covers the whole run.
std::string verboseLines(Host& host, MemHost& mem, int* status) {
  MemDiagnostics machine(mem);
  MachineHost told(host, machine);
  return test::verboseLines(told, status);
}

const std::string kConfig = "r.txt\r\na.ans\r\np.txt\r\nYes\r\n";
const std::string kRoster = "9\r\nAnna\r\n8\r\nBea\r\n7\r\nCora\r\n";

// A read that ends the run gets a line that names the file, its host path,
// the line and the record and what was found; the usual mistakes get a
// hint each with what mends them.
TEST(FailureNotes, NameTheLineAndWhatMendsIt) {
  const Case cases[] = {
      {"a trailing empty line", kConfig, kRoster + "\r\n", nullptr, 62,
       "brinmoss: Input past end of file: 'r.txt'\n"
       "brinmoss: 'r.txt' as /work/r.txt: record 4, line 7: a score with no "
       "name line after it: the file ends; line 7 is an empty last line, "
       "which starts a record of its own: remove it\n"},
      {"an odd number of lines", kConfig, kRoster + "6\r\n", nullptr, 62,
       "brinmoss: Input past end of file: 'r.txt'\n"
       "brinmoss: 'r.txt' as /work/r.txt: record 4, line 7: a score with no "
       "name line after it: the file ends; add the player's name after line "
       "7, or remove line 7\n"},
      {"a record added with LF alone", kConfig,
       kRoster + "1\r\nDora\r\n300\nPlayer 300\n", nullptr, 62,
       "brinmoss: Input past end of file: 'r.txt'\n"
       "brinmoss: 'r.txt' as /work/r.txt: record 5, line 9: a score with no "
       "name line after it: the file ends; line 9 ends in LF alone, which "
       "ends no line; the lines before it end in CR\n"
       "brinmoss: 'r.txt': lines end at CR; some lines of this file end in "
       "LF alone: unix2dos /work/r.txt (Debian's dos2unix package) or sed -i "
       "'s/\\r*$/\\r/' /work/r.txt ends every line in CR LF\n"},
      {"a line too long", kConfig,
       "1\r\nA\r\n" + std::string(40000, 'x') + "\r\nB\r\n", nullptr, 5,
       "brinmoss: Illegal function call: 'r.txt'\n"
       "brinmoss: 'r.txt' as /work/r.txt: record 2, line 3 is longer than "
       "32,766 bytes, the most a line holds: shorten it\n"},
      {"bytes after a byte 26", kConfig, kRoster + "6\r\n\x1aZ\r\n", nullptr,
       62,
       "brinmoss: 'r.txt' as /work/r.txt: record 4, line 7: a score with no "
       "name line after it: the file ends; a byte 26 (Ctrl-Z) after line 7 "
       "ends the file, and nothing after it is read: remove that byte\n"},
      {"a short configuration", "r.txt\r\na.ans\r\n", kRoster, nullptr, 62,
       "brinmoss: Input past end of file: 'Brinmoss.CFG'\n"
       "brinmoss: 'Brinmoss.CFG' as /work/Brinmoss.CFG: the file ends after "
       "line 2; a configuration holds 4 lines, each ended by CR LF: the "
       "roster's path, the colour board's, the plain board's and the ANSI "
       "setting\n"},
      {"an LF-only configuration", "r.txt\na.ans\np.txt\nYes\n", kRoster,
       nullptr, 62,
       "brinmoss: 'Brinmoss.CFG' as /work/Brinmoss.CFG: the file ends after "
       "line 1; a configuration holds 4 lines, each ended by CR LF: the "
       "roster's path, the colour board's, the plain board's and the ANSI "
       "setting; line 1 ends in LF alone, which ends no line\n"
       "brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF line ends "
       "only: unix2dos /work/Brinmoss.CFG (Debian's dos2unix package) or sed "
       "-i 's/\\r*$/\\r/' /work/Brinmoss.CFG ends every line in CR LF\n"},
      {"a byte-order mark before a DOS path",
       "\xEF\xBB\xBF"
       "C:\\R.TXT\r\na.ans\r\np.txt\r\nYes\r\n",
       kRoster, nullptr, 64,
       "brinmoss: 'Brinmoss.CFG': the file begins with a UTF-8 byte-order "
       "mark (\\xEF\\xBB\\xBF), which became part of its first line; save it "
       "again without one (Notepad: Save As, encoding ANSI or UTF-8, not "
       "UTF-8 with BOM), or sed -i '1s/^\\xEF\\xBB\\xBF//' Brinmoss.CFG\n"
       "brinmoss: Bad file name: '\\xEF\\xBB\\xBFC:\\R.TXT'\n"
       "brinmoss: '\\xEF\\xBB\\xBFC:\\R.TXT': line 1 of Brinmoss.CFG, the "
       "roster's path: mend that line if it names the wrong file\n"},
      {"a byte-order mark before a relative path", "\xEF\xBB\xBF" + kConfig,
       kRoster, nullptr, 53,
       "brinmoss: 'Brinmoss.CFG': the file begins with a UTF-8 byte-order "
       "mark (\\xEF\\xBB\\xBF), which became part of its first line; save it "
       "again without one (Notepad: Save As, encoding ANSI or UTF-8, not "
       "UTF-8 with BOM), or sed -i '1s/^\\xEF\\xBB\\xBF//' Brinmoss.CFG\n"
       "brinmoss: reading '\\xEF\\xBB\\xBFr.txt' as "
       "/work/\\xEF\\xBB\\xBFr.txt\n"
       "brinmoss: File not found: '\\xEF\\xBB\\xBFr.txt' as "
       "/work/\\xEF\\xBB\\xBFr.txt\n"
       "brinmoss: '\\xEF\\xBB\\xBFr.txt': line 1 of Brinmoss.CFG, the "
       "roster's path, resolved to /work/\\xEF\\xBB\\xBFr.txt: mend that "
       "line if it names the wrong file\n"},
      {"this user's own read-only board", kConfig, kRoster,
       [](MemHost& mem, RightsHost&) {
         // The path lies outside /work/locked, so the file is this user's own, and the read-only
         // flag leads to the chmod hint.
         mem.addFile("/work/a.ans", "old");
         mem.node("/work/a.ans").readOnly = true;
       },
       75,
       "brinmoss: Path/File access error: 'a.ans' as /work/a.ans\n"
       "brinmoss: 'a.ans': the file is this user's own and read-only (mode "
       "0444): chmod u+w /work/a.ans\n"},
      {"another user's board", "r.txt\r\nlocked/a.ans\r\np.txt\r\nYes\r\n",
       kRoster,
       [](MemHost& mem, RightsHost&) {
         // The same flag as in the case before, but the path makes the file root's, so the hint
         // must be chown and not chmod.
         mem.addFile("/work/locked/a.ans", "old");
         mem.node("/work/locked/a.ans").readOnly = true;
       },
       75,
       "brinmoss: 'locked/a.ans': the file exists and this user may not "
       "write it; its owner is root: chown bbs /work/locked/a.ans, as "
       "root\n"},
      {"a folder this user may not write", "r.txt\r\nshut/a.ans\r\np\r\nY\r\n",
       kRoster,
       [](MemHost& mem, RightsHost& host) {
         // The folder exists and the board does not, which is what sends the notes to the folder's
         // rights. The refusal itself comes from the wrapper.
         mem.addDirectory("/work/shut");
         host.refuseCreate = "shut/a.ans";
       },
       75,
       "brinmoss: Path/File access error: 'shut/a.ans' as "
       "/work/shut/a.ans.brinmoss-new\n"
       "brinmoss: 'shut/a.ans': this user (bbs) may not make files in the "
       "folder /work/shut; its owner is root: chown bbs /work/shut, as "
       "root\n"},
      {"a roster this user may not read",
       "locked/r.txt\r\na.ans\r\np.txt\r\nYes\r\n", kRoster,
       [](MemHost& mem, RightsHost& host) {
         // The refusal and the explanation have separate sources: RightsHost denies the opening,
         // while memFacts calls the file unreadable because of its path. The case needs both.
         mem.addFile("/work/locked/r.txt", "1\r\nA\r\n");
         host.refuseRead = "locked/r.txt";
       },
       75,
       "brinmoss: Path/File access error: 'locked/r.txt' as "
       "/work/locked/r.txt\n"
       "brinmoss: 'locked/r.txt': this user (bbs) may not read the file; its "
       "owner is root and its mode 0600\n"},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so no file, flag or open handle carries over from the one before.
    MemHost mem;
    mem.addFile("/work/Brinmoss.CFG", c.config);
    mem.addFile("/work/r.txt", c.roster);
    RightsHost host(mem);
    if (c.setUp) c.setUp(mem, host);
    int status = -1;
    const std::string lines = verboseLines(host, mem, &status);
    EXPECT_EQ(status, c.status) << c.label;
    // Guards the subtraction below: with output shorter than the expected text the unsigned
    // difference would wrap and substr would throw. Hence ASSERT and not EXPECT.
    ASSERT_GE(lines.size(), c.lines.size()) << c.label << "\n" << lines;
    EXPECT_EQ(lines.substr(lines.size() - c.lines.size()), c.lines)
        << c.label << "\n"
        << lines;
    // The run's own reading left no file open.
    EXPECT_EQ(mem.openHandles(), 0U) << c.label;
  }
}

// A host that opens the configuration once: a second reading finds it
// gone.
class OneOpenHost : public ForwardingHost {
 public:
  explicit OneOpenHost(Host& base) : ForwardingHost(base) {}
  HostStatus openRead(const std::string& path, Handle* handle) override {
    // The counter moves only for the configuration, since && stops at any other path. The first
    // opening makes it 1 and passes; the second makes it 2 and is refused.
    if (path == "Brinmoss.CFG" && ++opens_ > 1) return HostError::FileNotFound;
    return ForwardingHost::openRead(path, handle);
  }

 private:
  int opens_ = 0;
};

// When the second reading cannot open the file, no line of it is told (a
// reading that counted nothing would say "the file holds no line"), and
// the hints from the run's own reading stand.
TEST(FailureNotes, ASecondReadingThatCannotOpenTellsNoLine) {
  MemHost mem;
  // LF ends only, so the run's own reading saw an LF and no CR, and that is enough for the hint
  // without a second reading.
  mem.addFile("/work/Brinmoss.CFG", "r.txt\na.ans\n");
  OneOpenHost host(mem);
  int status = -1;
  const std::string lines = verboseLines(host, mem, &status);
  // The status still belongs to the first reading's failure; the refused second opening must not
  // replace it.
  EXPECT_EQ(status, 62);
  const std::string tail =
      "brinmoss: Input past end of file: 'Brinmoss.CFG'\n"
      "brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF line ends "
      "only: unix2dos /work/Brinmoss.CFG (Debian's dos2unix package) or sed "
      "-i 's/\\r*$/\\r/' /work/Brinmoss.CFG ends every line in CR LF\n";
  // As above, the length must hold before the tail is cut out.
  ASSERT_GE(lines.size(), tail.size()) << lines;
  EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail) << lines;
  EXPECT_EQ(mem.openHandles(), 0U);
}

// The console of a run with --verbose is that of a run without it, the
// second reading included.
TEST(FailureNotes, LeaveTheTranscriptAsItIs) {
  // One roster for each of the two failures that bring a second reading: input that ends inside a
  // record, and a line above the limit. The latter stops the reading halfway.
  for (const std::string& roster :
       {kRoster + "\r\n", "1\r\nA\r\n" + std::string(40000, 'x') + "\r\n"}) {
    MemHost plain;
    plain.addFile("/work/Brinmoss.CFG", kConfig);
    plain.addFile("/work/r.txt", roster);
    // Copied before either run, so both start from the same files and the same console, and a
    // difference afterwards can come only from how they ran.
    MemHost verbose = plain;
    RightsHost host(verbose);
    const int expected = runBrinmoss(plain, {.noWait = true});
    int status = -1;
    verboseLines(host, verbose, &status);
    EXPECT_EQ(status, expected);
    // The second reading builds a Console of its own on the same host, so output from it would
    // show up here.
    EXPECT_EQ(verbose.console, plain.console);
  }
}

}  // namespace
}  // namespace brinmoss
