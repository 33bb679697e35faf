// Boards shaped by options (--top, --sort=score, --plain-without-codes,
// --config) on the in-memory host: each board is byte for byte what a run
// without options writes from the roster so ranked and cut, and the plain
// board without codes what it writes from that roster without its escape
// sequences.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/run_sequence.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"

namespace brinmoss {
namespace {

using test::config;

using Record = std::pair<std::string, std::string>;  // score, name

const std::vector<Record> kRoster = {
    {"1200", "Anna"},
    {"N/A", "Bert"},
    {" 300", "\x1b[35mOdda"},
    {"-5", "Dee"},
    {"300.0", "Eve\x1b[0;1m"},
    {"123456789012345678901234567890", "Big"},
    {"123456789012345678901234567889", "Big less one"},
    {"1,200", "Comma"},
    {"", "Empty"},
    {".5", "Dot"},
    {"\x1b[1m900", "Bold score"},
    {"007", "Bond"},
    {"-0", "Zero"},
    {"0.5", "Half"},
};

// The roster ranked by score, by hand: the 30-digit scores, 1200, the two
// 300s in roster order, 7, 1, 0.5, 0, -5, then the scores without a number
// (an escape sequence before the digits is no number) in roster order.
const std::vector<int> kRanked = {6,  7,  1, 3, 5, 12, 8,
                                  14, 13, 4, 2, 9, 10, 11};

std::string rosterBytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const auto& [score, name] : records)
    bytes += score + "\r\n" + name + "\r\n";
  return bytes;
}

struct Boards {
  int status = -1;
  std::string console;
  std::string ansi;
  std::string plain;
};

// A run on a fresh host with `roster`; the configuration is Brinmoss.CFG,
// or the host path `options.configFile`.
Boards runOn(const std::string& roster, const RunOptions& options = {}) {
  MemHost host;
  const std::string cfg =
      options.configFile.empty()
          ? "/work/Brinmoss.CFG"
          : MemHost::absolutePath("/work", std::string(options.configFile));
  host.addFile(cfg, config());
  host.addFile("/work/roster.txt", roster);
  Boards boards;
  boards.status = runBrinmoss(host, options);
  boards.console = host.console;
  if (host.exists("/work/scores.ans"))
    boards.ansi = host.file("/work/scores.ans");
  if (host.exists("/work/scores.txt"))
    boards.plain = host.file("/work/scores.txt");
  return boards;
}

std::string withoutCodes(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\x1b') {
      kept += text[at];
      continue;
    }
    // The sequences of the roster above: ESC [ digits and ';', then 'm'.
    const std::size_t end = text.find('m', at);
    at = end;
  }
  return kept;
}

TEST(ShapedBoards, AreThoseOfARunOfTheShapedRoster) {
  const struct {
    const char* label;
    RunOptions options;
  } cases[] = {
      {"top 3", {.top = 3}},
      {"top 1", {.top = 1}},
      {"top of the whole roster", {.top = 14}},
      {"top beyond the roster", {.top = 32767}},
      {"by score", {.sortByScore = true}},
      {"by score, top 5", {.top = 5, .sortByScore = true}},
      {"plain without codes", {.plainWithoutCodes = true}},
      {"all three", {.top = 4, .sortByScore = true, .plainWithoutCodes = true}},
      {"a second configuration",
       {.configFile = "doors/TOP10.CFG", .top = 10, .sortByScore = true}},
      {"a configuration by its absolute path",
       {.configFile = "/srv/top.cfg", .plainWithoutCodes = true}},
  };
  for (const auto& c : cases) {
    const RunOptions& options = c.options;
    std::vector<Record> shaped;
    for (std::size_t k = 0; k < kRoster.size(); ++k)
      shaped.push_back(
          kRoster[options.sortByScore ? static_cast<std::size_t>(kRanked[k] - 1)
                                      : k]);
    if (options.top > 0 &&
        static_cast<std::size_t>(options.top) < shaped.size())
      shaped.resize(static_cast<std::size_t>(options.top));
    std::vector<Record> stripped = shaped;
    for (auto& [score, name] : stripped) {
      score = withoutCodes(score);
      name = withoutCodes(name);
    }
    const Boards got = runOn(rosterBytes(kRoster), options);
    const Boards plainRun = runOn(rosterBytes(shaped));
    const Boards strippedRun = runOn(rosterBytes(stripped));
    EXPECT_EQ(got.status, 0) << c.label;
    EXPECT_EQ(got.ansi, plainRun.ansi) << c.label;
    EXPECT_EQ(got.plain,
              options.plainWithoutCodes ? strippedRun.plain : plainRun.plain)
        << c.label;
    // The transcript: every record read, the rows written.
    const auto count = [&](const std::string& what) {
      std::size_t n = 0;
      for (std::size_t at = got.console.find(what); at != std::string::npos;
           at = got.console.find(what, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count("Processing User #:"), kRoster.size()) << c.label;
    EXPECT_EQ(count("Writing ANSI User #:"), shaped.size()) << c.label;
    EXPECT_EQ(count("Writing ASCII User #:"), shaped.size()) << c.label;
  }
}

// Without options, and with options that change nothing, a run is the run
// it always was.
TEST(ShapedBoards, OptionsThatChangeNothingChangeNoByte) {
  const Boards plain = runOn(rosterBytes(kRoster));
  for (const RunOptions& options :
       {RunOptions{.top = 14}, RunOptions{.configFile = "Brinmoss.CFG"}}) {
    const Boards got = runOn(rosterBytes(kRoster), options);
    EXPECT_EQ(got.console, plain.console);
    EXPECT_EQ(got.ansi, plain.ansi);
    EXPECT_EQ(got.plain, plain.plain);
  }
  // A roster without escape sequences: the plain board as ever.
  const std::string clean = "10\r\nA\r\n20\r\nB\r\n";
  EXPECT_EQ(runOn(clean, {.plainWithoutCodes = true}).plain,
            runOn(clean).plain);
}

// The ranking reaches the last slot of the largest roster.
TEST(ShapedBoards, LargestRosterIsRankedToItsLastRecord) {
  std::string roster;
  for (int k = 1; k < 32767; ++k) roster += "\r\n\r\n";
  roster += "5\r\nLast\r\n";
  const Boards got = runOn(roster, {.top = 2, .sortByScore = true});
  EXPECT_EQ(got.status, 0);
  EXPECT_NE(got.plain.find("\r\n\r\n# 1 Last with a score of 5\r\n"
                           "# 2  with a score of \r\n\r\n"),
            std::string::npos)
      << got.plain;
}

// The roster is read whole with --top: one that fails a plain run fails
// with --top at the same place, and no board is touched. A missing
// --config file fails as a missing Brinmoss.CFG does, with the same report.
TEST(ShapedBoards, FailuresAreThoseOfAPlainRun) {
  const std::string incomplete = rosterBytes(kRoster) + "99\r\n";
  const Boards plain = runOn(incomplete);
  const Boards cut = runOn(incomplete, {.top = 1, .sortByScore = true});
  EXPECT_EQ(plain.status, 62);
  EXPECT_EQ(cut.status, 62);
  EXPECT_EQ(cut.console, plain.console);
  EXPECT_EQ(cut.ansi, "");

  MemHost missing;
  EXPECT_EQ(runBrinmoss(missing), 53);
  MemHost missingFile;
  missingFile.addFile("/work/Brinmoss.CFG", config());
  EXPECT_EQ(runBrinmoss(missingFile, {.configFile = "TOP10.CFG"}), 53);
  EXPECT_EQ(missingFile.console, missing.console);
}

// FILE is a host path as written: no DOS name rule applies to it, and the
// names inside it stand behind the working directory, not behind FILE's
// folder.
TEST(ShapedBoards, ConfigurationIsAHostPath) {
  MemHost host;
  host.addFile("/work/door.d/top+10.cfg", config());
  host.addFile("/work/roster.txt", "10\r\nA\r\n");
  EXPECT_EQ(runBrinmoss(host, {.configFile = "door.d/top+10.cfg"}), 0);
  EXPECT_TRUE(host.exists("/work/scores.txt"));
  EXPECT_FALSE(host.exists("/work/door.d/scores.txt"));
  // A host path's case is its own.
  MemHost other;
  other.addFile("/work/top.cfg", config());
  EXPECT_EQ(runBrinmoss(other, {.configFile = "TOP.CFG"}), 53);
}

}  // namespace
}  // namespace brinmoss
