// Whole runs on the in-memory host: the transcript, the boards and the exit
// status, including every failure kind that a run can meet.
#include "app/run_sequence.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/hosts/fault_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"
#include "textio/failure.h"

namespace brinmoss {
namespace {

using test::config;

std::string masked(const std::string& console) {
  return std::regex_replace(
      console, std::regex("address [0-9A-F]{4}:[0-9A-F]{4}"), "address @");
}

std::string lastLines(const std::string& text, int count) {
  if (text.size() < 2) return text;
  std::size_t pos = text.size() - 2;  // the last line's end
  for (int i = 0; i < count; ++i) {
    if (pos == 0) return text;
    pos = text.rfind("\r\n", pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos + 2);
}

TEST(Run, CompletedRunAtTheConsoleClearsFirstAndNeverPauses) {
  MemHost host;
  host.stdinConsole = host.stdoutConsole = true;
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", "10\r\nA\r\n");
  EXPECT_EQ(runBrinmoss(host), 0);
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"break off", "clear", "break restored"}));
  EXPECT_EQ(host.console.substr(0, 22), "Brinmoss.EXE ver 2.0\r\n");
  EXPECT_EQ(lastLines(host.console, 2), " \r\nThat's All Folks!\r\n");
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(Run, FailureAtTheConsolePausesOnce) {
  MemHost host;
  host.stdinConsole = host.stdoutConsole = true;
  EXPECT_EQ(runBrinmoss(host), 53);
  EXPECT_EQ(masked(lastLines(host.console, 5)),
            "Reading in Config File\r\n\r\nFile not found in module BRINMOSS "
            "at address @\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "key"), 1);
  EXPECT_FALSE(host.exists("/work/Brinmoss.CFG"));
}

TEST(Run, EachBoardTakesItsOwnClockReading) {
  MemHost host;
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", "");
  host.clockReadings = {MemHost::at({1999, 12, 31, 23, 59, 59}, 49),
                        MemHost::at({1999, 12, 31, 23, 59, 59}, 50)};
  EXPECT_EQ(runBrinmoss(host), 0);
  EXPECT_NE(
      host.file("/work/scores.ans").find("Updated: 12-31-1999 at 23:59:59\r\n"),
      std::string::npos);
  EXPECT_NE(
      host.file("/work/scores.txt").find("Updated: 01-01-2000 at 00:00:00\r\n"),
      std::string::npos);
}

TEST(Run, RosterOfMoreThanTenIsShownWhole) {
  MemHost host;
  std::string roster;
  for (int k = 1; k <= 2500; ++k)
    roster += std::to_string(k) + "\r\nP" + std::to_string(k) + "\r\n";
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", roster);
  EXPECT_EQ(runBrinmoss(host), 0);
  const std::string& plain = host.file("/work/scores.txt");
  EXPECT_NE(plain.find("\r\n# 11 P11 with a score of 11\r\n"),
            std::string::npos);
  EXPECT_NE(plain.find("\r\n# 2500 P2500 with a score of 2500\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(host.console.find("Writing ASCII User #: 2500 \r\n"),
            std::string::npos);
}

TEST(Run, RecordThirtyTwoThousandSevenHundredSixtyEightOverflows) {
  MemHost host;
  std::string roster;
  for (int k = 0; k < 32768; ++k) roster += "\r\n\r\n";
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", roster);
  host.addFile("/work/scores.ans", "old");
  EXPECT_EQ(runBrinmoss(host), 6);
  EXPECT_EQ(masked(lastLines(host.console, 4)),
            "Processing User #: 32767 \r\nProcessing User #: 32768 \r\n\r\n"
            "Overflow in module BRINMOSS at address @\r\n");
  EXPECT_EQ(host.file("/work/scores.ans"), "old");
}

TEST(Run, LongRosterRunsOutOfStringSpaceAtAnExactRecord) {
  // Live texts: four 1-byte configuration lines, the roster's 512-byte
  // buffer and 15 bytes a record: record 4017's score no longer fits.
  MemHost host;
  std::string roster;
  for (int k = 0; k < 5000; ++k) roster += "1234567\r\n12345678\r\n";
  host.addFile("/work/Brinmoss.CFG", "r\r\na\r\np\r\nY\r\n");
  host.addFile("/work/r", roster);
  EXPECT_EQ(runBrinmoss(host), 14);
  EXPECT_EQ(masked(lastLines(host.console, 4)),
            "Processing User #: 4016 \r\nProcessing User #: 4017 \r\n\r\n"
            "Out of string space in module BRINMOSS at address @\r\n");
  EXPECT_FALSE(host.exists("/work/a"));
}

// A board written in place (here a second hard link) gets the bytes
// written before the failure; a new board is made only whole.
TEST(Run, FailureWhileABoardIsOpenStillWritesItsBytes) {
  // The roster leaves 5 bytes of the store after the palette: the escape
  // byte fits, the date of the update row does not.
  MemHost host;
  host.addFile("/work/a", "");
  host.node("/work/a").links = 2;
  host.addFile("/work/Brinmoss.CFG", "r\r\na\r\np\r\nY\r\n");
  host.addFile("/work/r",
               "\r\n" + std::string(30000, 'n') + "\r\n\r\n" +
                   std::string(60762 - 4 - 512 - 20 - 5 - 30000, 'm') + "\r\n");
  host.addFile("/work/p", "previous");
  EXPECT_EQ(runBrinmoss(host), 14);
  EXPECT_EQ(
      host.file("/work/a"),
      "\x1b[0;1m\r\n\r\n\x1b[31mTarnhold Scoreboard\r\n\x1b[31mUpdated: ");
  EXPECT_EQ(host.file("/work/p"), "previous");
  EXPECT_NE(host.console.find(
                "Deleting Old ANSI Scoreboard\r\n\r\nOut of string space"),
            std::string::npos);
  MemHost fresh;
  fresh.addFile("/work/Brinmoss.CFG", host.file("/work/Brinmoss.CFG"));
  fresh.addFile("/work/r", host.file("/work/r"));
  EXPECT_EQ(runBrinmoss(fresh), 14);
  EXPECT_FALSE(fresh.exists("/work/a"));
  EXPECT_FALSE(fresh.exists("/work/a.brinmoss-new"));
}

TEST(Run, LineOverTheLimitIsIllegal) {
  MemHost host;
  host.addFile("/work/Brinmoss.CFG", std::string(32767, 'x') + "\r\n");
  EXPECT_EQ(runBrinmoss(host), 5);
  EXPECT_NE(
      host.console.find(
          "Reading in Config File\r\n\r\nIllegal function call in module"),
      std::string::npos);
}

// The ANSI setting is echoed as read behind its label; a value that does
// not fit behind the label on 80 columns starts a line of its own.
TEST(Run, UseAnsiIsEchoedAsRead) {
  const struct {
    std::string value;
    std::string echo;
  } cases[] = {
      {"", "Use ANSI: \r\n"},
      {"  no  ", "Use ANSI:   no  \r\n"},
      {"\x1b[1mYes", "Use ANSI: \x1b[1mYes\r\n"},
      // Written whole, however long.
      {std::string(20000, 'c'),
       "Use ANSI: \r\n" + std::string(20000, 'c') + "\r\n"},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.addFile(
        "/work/Brinmoss.CFG",
        "roster.txt\r\nscores.ans\r\nscores.txt\r\n" + c.value + "\r\n");
    host.addFile("/work/roster.txt", "");
    EXPECT_EQ(runBrinmoss(host), 0);
    const std::string before = "Reading in Config File\r\n";
    const auto from = host.console.find(before) + before.size();
    EXPECT_EQ(host.console.substr(
                  from, host.console.find(" \r\nReading in Players") - from),
              c.echo)
        << c.value;
  }
}

// A progress line reaches the console before its player line reaches the
// board: when the disk fills inside a player line, the transcript ends
// with that player's progress line.
TEST(Run, ProgressLineComesBeforeItsPlayerLine) {
  std::string roster;
  for (int k = 1; k <= 60; ++k)
    roster +=
        std::to_string(k * 10) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  MemHost done;
  done.addFile("/work/Brinmoss.CFG", config());
  done.addFile("/work/roster.txt", roster);
  ASSERT_EQ(runBrinmoss(done), 0);
  const std::string full = done.file("/work/scores.ans");
  for (const std::size_t room : {1024u, 1536u, 2048u}) {
    // A board is put in place only whole: the full disk leaves one that
    // existed as it was, and makes none that did not; one written in
    // place (a second hard link) keeps what the disk took.
    MemHost existing;
    existing.addFile("/work/Brinmoss.CFG", config());
    existing.addFile("/work/roster.txt", roster);
    existing.addFile("/work/scores.ans", "last night's board");
    existing.diskFree = room;
    EXPECT_EQ(runBrinmoss(existing), 61);
    EXPECT_EQ(existing.file("/work/scores.ans"), "last night's board");
    EXPECT_FALSE(existing.exists("/work/scores.ans.brinmoss-new"));
    MemHost missing;
    missing.addFile("/work/Brinmoss.CFG", config());
    missing.addFile("/work/roster.txt", roster);
    missing.diskFree = room;
    EXPECT_EQ(runBrinmoss(missing), 61);
    EXPECT_FALSE(missing.exists("/work/scores.ans"));
    EXPECT_FALSE(missing.exists("/work/scores.ans.brinmoss-new"));
    MemHost host;
    host.addFile("/work/Brinmoss.CFG", config());
    host.addFile("/work/roster.txt", roster);
    host.addFile("/work/scores.ans", "");
    host.node("/work/scores.ans").links = 2;
    host.diskFree = room;
    EXPECT_EQ(runBrinmoss(host), 61);
    EXPECT_EQ(host.file("/work/scores.ans"), full.substr(0, room));
    // The write-out that fails is made for the byte after the next 512.
    const std::size_t failing = room + 512;
    const auto row =
        std::count(full.begin(),
                   full.begin() + static_cast<std::ptrdiff_t>(failing), '\n');
    // The rows before the first player's are seven.
    const auto player = static_cast<long long>(row) + 1 - 7;
    ASSERT_GT(player, 0) << room;
    EXPECT_EQ(masked(lastLines(host.console, 3)),
              "Writing ANSI User #: " + std::to_string(player) +
                  " \r\n\r\nDisk full in module BRINMOSS at address @\r\n")
        << room;
  }
}

// Failures that only a host can cause, each in a whole run: the report, the
// exit status, and the boards.
TEST(Run, HostFailureKindsEndToEnd) {
  using C = HostCall;
  const struct {
    const char* what;
    HostCall call;  // its first call on the colour board fails
    HostError error;
    bool shortWrite;
    int status;
  } cases[] = {
      {"disk full", C::Write, HostError::None, true, 61},
      {"sharing violation", C::OpenWrite, HostError::SharingViolation, false,
       70},
      {"write-protected", C::Write, HostError::WriteProtected, false, 70},
      {"no free handle", C::OpenWrite, HostError::NoFreeHandle, false, 67},
      {"drive not ready", C::Write, HostError::NotReady, false, 71},
      {"unknown media", C::Write, HostError::UnknownMedia, false, 72},
      {"unknown unit", C::Write, HostError::UnknownUnit, false, 68},
      {"general failure", C::Write, HostError::DeviceFailed, false, 57},
      {"write error", C::Write, HostError::IoFailed, false, 75},
      {"write fault", C::Write, HostError::WriteFault, false, 25},
      {"out of paper", C::Write, HostError::OutOfPaper, false, 27},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.addFile("/work/Brinmoss.CFG", config());
    host.addFile("/work/roster.txt", "1\r\nA\r\n");
    host.addFile("/work/scores.ans", "old");
    host.addFile("/work/scores.txt", "old plain");
    FaultHost faults(host);
    // The colour board's bytes go to the new file that replaces it once
    // complete: a failure leaves the old one.
    faults.arm({c.call,
                c.call == C::Write ? "scores.ans.brinmoss-new" : "scores.ans",
                1, c.error, false, c.shortWrite});
    const int status = runBrinmoss(faults);
    ASSERT_TRUE(faults.fired()) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(masked(lastLines(host.console, 2)),
              "\r\n" +
                  std::string(failureText(static_cast<FailureCode>(c.status))) +
                  " in module BRINMOSS at address @\r\n")
        << c.what;
    EXPECT_EQ(host.file("/work/scores.ans"), "old") << c.what;
    EXPECT_FALSE(host.exists("/work/scores.ans.brinmoss-new")) << c.what;
    EXPECT_EQ(host.file("/work/scores.txt"), "old plain") << c.what;
    EXPECT_EQ(host.openHandles(), 0u) << c.what;
  }
}

// Each file step is announced with its name as configured before the run
// opens it, and ended once the run is done with it; a failure leaves its
// step open.
TEST(Run, FileStepsAsConfigured) {
  const struct {
    std::string roster;
    int status;
    std::vector<std::string> steps;
  } cases[] = {
      {"1\r\nA\r\n",
       0,
       {"Brinmoss.CFG", "", "roster.txt", "", "scores.ans", "", "scores.txt",
        ""}},
      {"1\r\n", 62, {"Brinmoss.CFG", "", "roster.txt"}},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.addFile("/work/Brinmoss.CFG", config());
    host.addFile("/work/roster.txt", c.roster);
    std::vector<std::string> steps;
    RunOptions options;
    options.fileStep = [&](std::string_view name, std::size_t) {
      steps.emplace_back(name);
    };
    EXPECT_EQ(runBrinmoss(host, options), c.status);
    EXPECT_EQ(steps, c.steps);
  }
}

}  // namespace
}  // namespace brinmoss

namespace brinmoss {
namespace {

// The page and the data come after the plain board, from its rows and its
// update reading, each with a step of its own in the transcript.
TEST(Run, WebPageAndRankingDataAfterThePlainBoard) {
  MemHost host;
  host.zoneOffset = 3600;
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", "1200\r\nJ\x94rg\r\nN/A\r\n<b>\r\n");
  // The colour board's reading and the plain board's fall in two seconds.
  host.clockReadings = {MemHost::at({1999, 12, 31, 22, 59, 59}, 49),
                        MemHost::at({1999, 12, 31, 22, 59, 59}, 50)};
  RunOptions options;
  options.webPagePath = "/work/scores.html";
  options.rankingDataPath = "/work/scores.json";
  std::vector<std::string> steps;
  options.fileStep = [&](std::string_view name, std::size_t) {
    steps.emplace_back(name);
  };
  EXPECT_EQ(runBrinmoss(host, options), 0);
  EXPECT_NE(
      host.file("/work/scores.txt").find("Updated: 01-01-2000 at 00:00:00\r\n"),
      std::string::npos);
  const std::string page = host.file("/work/scores.html");
  EXPECT_NE(page.find("Updated: 01-01-2000 at 00:00:00</span>\n"),
            std::string::npos);
  EXPECT_NE(page.find("Jörg"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;"), std::string::npos);
  const std::string data = host.file("/work/scores.json");
  EXPECT_NE(data.find("\"updated\": \"2000-01-01T00:00:00+01:00\""),
            std::string::npos);
  EXPECT_NE(data.find("{\"rank\": 2, \"record\": 2, \"name\": \"<b>\""),
            std::string::npos);
  EXPECT_EQ(lastLines(host.console, 6),
            " \r\nWriting HTML Scoreboard\r\n \r\nWriting JSON Scoreboard\r\n"
            " \r\nThat's All Folks!\r\n");
  EXPECT_EQ(steps, (std::vector<std::string>{"Brinmoss.CFG", "", "roster.txt",
                                             "", "scores.ans", "", "scores.txt",
                                             "", "/work/scores.html", "",
                                             "/work/scores.json", ""}));
  EXPECT_EQ(host.openHandles(), 0u);
}

// Ranked by score and cut, the page and the data show the boards' rows:
// the rank is the row's number, the record its place in the roster.
TEST(Run, WebPageAndRankingDataFollowSortAndTop) {
  MemHost host;
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt",
               "5\r\nFive\r\nN/A\r\nNone\r\n70\r\nSeventy\r\n9\r\nNine\r\n");
  RunOptions options;
  options.sortByScore = true;
  options.top = 2;
  options.webPagePath = "/work/scores.html";
  options.rankingDataPath = "/work/scores.json";
  EXPECT_EQ(runBrinmoss(host, options), 0);
  const std::string page = host.file("/work/scores.html");
  EXPECT_NE(page.find("># 1 </span><span class=\"c12\">Seventy<"),
            std::string::npos);
  EXPECT_NE(page.find("># 2 </span><span class=\"c12\">Nine<"),
            std::string::npos);
  EXPECT_EQ(page.find("Five"), std::string::npos);
  const std::string data = host.file("/work/scores.json");
  EXPECT_NE(data.find("{\"rank\": 1, \"record\": 3, \"name\": \"Seventy\""),
            std::string::npos);
  EXPECT_NE(data.find("{\"rank\": 2, \"record\": 4, \"name\": \"Nine\""),
            std::string::npos);
  EXPECT_EQ(data.find("Five"), std::string::npos);
}

// A page that fails ends the run with its failure; the boards stay
// written, an old page stays whole, and the data after it is not written.
TEST(Run, FailedWebPageLeavesTheBoardsWritten) {
  const struct {
    const char* what;
    std::string page;
    int status;
  } cases[] = {
      {"a missing directory", "/work/nodir/scores.html", 76},
      {"a directory", "/work/adir", 75},
      {"a full disk", "/work/scores.html", 61},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.addFile("/work/Brinmoss.CFG", config());
    host.addFile("/work/roster.txt", "1\r\nA\r\n");
    host.addFile("/work/scores.html", "old page");
    host.addDirectory("/work/adir");
    FaultHost faults(host);
    faults.arm({HostCall::Write, "/work/scores.html.brinmoss-new", 1,
                HostError::None, false, true});
    RunOptions options;
    options.webPagePath = c.page;
    options.rankingDataPath = "/work/scores.json";
    EXPECT_EQ(runBrinmoss(faults, options), c.status) << c.what;
    EXPECT_EQ(masked(lastLines(host.console, 3)),
              "Writing HTML Scoreboard\r\n\r\n" +
                  std::string(failureText(static_cast<FailureCode>(c.status))) +
                  " in module BRINMOSS at address @\r\n")
        << c.what;
    EXPECT_NE(host.file("/work/scores.ans").find("A\x1b[33m with"),
              std::string::npos)
        << c.what;
    EXPECT_NE(host.file("/work/scores.txt").find("A with"), std::string::npos)
        << c.what;
    EXPECT_EQ(host.file("/work/scores.html"), "old page") << c.what;
    EXPECT_FALSE(host.exists("/work/scores.html.brinmoss-new")) << c.what;
    EXPECT_FALSE(host.exists("/work/scores.json")) << c.what;
    EXPECT_EQ(host.openHandles(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace brinmoss
