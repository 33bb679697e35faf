/*
 * Runs small jobs through runProgram on an in-memory host and checks three things afterwards: the
 * exit status, the exact console bytes and the order of the host's events. Jobs end either by
 * throwing through fail or by returning endRun, so both ways out of a run are covered, including a
 * failure that arises while the open channel is being closed. The host is declared before the run
 * that refers to it and outlives it, which lets the checks read it once the run is over. Two tests
 * at the top need no run: they fix the message texts and the form of a call site's address.
 */
#include "textio/run.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support.h"

namespace brinmoss {
namespace {

std::string addressOf(const CallSite& site) {
  // The characters are copied within this one expression, while the object that view() looks into
  // still exists.
  return std::string(callSiteAddressText(site).view());
}

// The messages are the system's own words: each one written out here.
TEST(FailureText, EveryMessageAndUnknownCodes) {
  const std::pair<int, const char*> messages[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0x9800, "Requires DOS 2.10 or later"},
  };
  for (const auto& [code, message] : messages) {
    EXPECT_EQ(failureText(static_cast<FailureCode>(code)), message) << code;
  }
  // Several of these sit right beside known codes: 4 below 5, 26 and 28 around 27, and 0x97FF just
  // under 0x9800. A lookup that matched by range instead of by exact code would show up here.
  for (int unknown : {0, 1, 4, 26, 28, 100, 254, 255, 256, 0x97FF}) {
    EXPECT_EQ(failureText(static_cast<FailureCode>(unknown)),
              "Unprintable error")
        << unknown;
  }
}

TEST(CallSiteAddress, FormAndDistinctSites) {
  const std::string a = addressOf(CallSite::here());
  const std::string b = addressOf(CallSite::here());
  const std::string otherCopy = addressOf(CallSite::here(1));
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << a;
  // The two sites differ only in their line. As the four digits before the colon must agree, the
  // difference has to lie in the four after it.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 4), b.substr(0, 4));  // one code unit per file
  EXPECT_EQ(otherCopy.substr(0, 4), b.substr(0, 4));
  EXPECT_NE(otherCopy.substr(5), addressOf(CallSite::here()).substr(5));
  // Only the last component of the path counts, so the address does not depend on the directory
  // the program is built in.
  EXPECT_EQ(addressOf({"/x/board/boards.cpp", 7}),
            addressOf({"boards.cpp", 7}));
}

// Whether standard input and output are the console.
struct ConsoleConnections {
  bool in;
  bool out;
};

// A fixed site keeps the expected address independent of where the tests stand in their file.
const CallSite kSite{"app/x.cpp", 10};

// A run that fails with `code` at kSite, on a host whose console
// connections are `console`.
std::string failedRun(ConsoleConnections console, FailureCode code, int* status,
                      std::vector<std::string>* events = nullptr) {
  MemHost host;
  host.stdinConsole = console.in;
  host.stdoutConsole = console.out;
  host.keys = "typed ahead";
  brinmoss::Run run(host);
  *status = runProgram(run, [&](brinmoss::Run&) -> int { fail(code, kSite); });
  // Assignment replaces the list, so a caller may pass the same vector to several runs.
  if (events) *events = host.events;
  return host.console;
}

TEST(FailRun, ReportOnRedirectedOutput) {
  int status = 0;
  std::vector<std::string> events;
  EXPECT_EQ(failedRun({true, false}, 53, &status, &events),
            "\r\nFile not found in module BRINMOSS at address " +
                addressOf(kSite) + "\r\n");
  EXPECT_EQ(status, 53);
  EXPECT_EQ(events, (std::vector<std::string>{"break off", "break restored"}));
  // Now only the input is redirected. Together with the case above, this shows that one redirected
  // side is enough to suppress the pause.
  failedRun({false, true}, 62, &status, &events);
  EXPECT_EQ(events, (std::vector<std::string>{"break off", "break restored"}));
}

TEST(FailRun, PauseForAKeyAtTheConsole) {
  int status = 0;
  std::vector<std::string> events;
  const std::string console = failedRun({true, true}, 62, &status, &events);
  EXPECT_EQ(console,
            "\r\nInput past end of file in module BRINMOSS at address " +
                addressOf(kSite) +
                "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(status, 62);
  // Keys typed ahead are discarded before the wait, which takes a fresh key.
  EXPECT_EQ(events, (std::vector<std::string>{"break off", "pause",
                                              "discard typed ahead", "key",
                                              "break restored"}));
}

TEST(FailRun, UnknownCodeIsUnprintable) {
  int status = 0;
  EXPECT_NE(failedRun({false, false}, 200, &status)
                .find("\r\nUnprintable error in module"),
            std::string::npos);
  EXPECT_EQ(status, 200);
}

// Below 2.00 the run ends at once with nothing written; from 2.00 to 2.09
// it ends with the start-up report, no pause and nothing to restore.
TEST(StartRun, OldHosts) {
  // The high byte is the major version and the low byte the minor one, in binary: 0x0209 is 2.09
  // and 0x020A is 2.10, the first version accepted.
  const struct {
    unsigned version;
    int status;
    const char* console;
  } cases[] = {
      {0x0110, 255, ""},
      {0x01FF, 255, ""},
      {0x0200, 255, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x0209, 255, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x020A, 0, ""},
  };
  for (const auto& c : cases) {
    MemHost host;
    host.hostVersion = c.version;
    // With both sides at the console, a missing pause can only come from the start-up failure
    // itself.
    host.stdinConsole = host.stdoutConsole = true;
    // The qualified name is needed in a test body, where plain Run would find the member function
    // of testing::Test.
    brinmoss::Run run(host);
    EXPECT_EQ(runProgram(run, [](brinmoss::Run& r) { return endRun(r); }),
              c.status)
        << c.version;
    EXPECT_EQ(host.console, c.console) << c.version;
    // Below 2.00 the status is 255 while the current failure stays 0, so the status alone does not
    // tell whether a report was written.
    EXPECT_EQ(run.currentFailure(),
              c.console[0] != '\0' ? failure::kRequiresNewerHost : 0)
        << c.version;
    if (c.status != 0) {
      EXPECT_TRUE(host.events.empty()) << c.version;
    }
  }
}

TEST(EndRun, ActionsInOrderAndStatusZero) {
  MemHost host;
  host.stdinConsole = host.stdoutConsole = true;
  brinmoss::Run run(host);
  std::string order;
  EXPECT_EQ(runProgram(run,
                       [&](brinmoss::Run& r) {
                         // The actions hold references to locals of the test, which must live
                         // until runProgram returns.
                         addEndAction(r, [&] { order += "a"; });
                         addEndAction(r, [&] { order += "b"; });
                         return endRun(r);
                       }),
            0);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"break off", "break restored"}));
}

// A board written in place (here a second hard link).
void addInPlaceBoard(MemHost& host) {
  host.addFile("/work/board", "");
  host.node("/work/board").links = 2;
}

TEST(FailRun, ReportComesBeforeThePendingBoardBytes) {
  MemHost host;
  addInPlaceBoard(host);
  brinmoss::Run run(host);
  std::string consoleAtClose;
  EXPECT_EQ(runProgram(run,
                       [&](brinmoss::Run& r) -> int {
                         r.channel.openOutput("board");
                         // The byte is still pending when fail throws; it reaches the board only
                         // as the run ends.
                         r.channel.writeByte('b');
                         addEndAction(r,
                                      [&] { consoleAtClose = host.console; });
                         fail(failure::kOutOfStringSpace, kSite);
                       }),
            14);
  EXPECT_EQ(host.file("/work/board"), "b");
  EXPECT_NE(consoleAtClose.find("Out of string space"), std::string::npos);
}

TEST(FailRun, FailureWhileClosingGivesASecondReportAndOnePause) {
  MemHost mem;
  mem.stdinConsole = mem.stdoutConsole = true;
  addInPlaceBoard(mem);
  FaultHost host(mem);
  brinmoss::Run run(host);
  // The cut at the first write-out meets a drive that is not ready.
  host.arm({HostCall::TruncateHere, "board", 1, HostError::NotReady});
  // Code 14 is thrown and reported first. Closing the channel then tries to write the pending
  // byte, meets the armed fault and raises 71, which replaces 14 as the exit status. The second
  // report carries the same address, that of the failure that ended the job.
  const int status = runProgram(run, [&](brinmoss::Run& r) -> int {
    r.channel.openOutput("board");
    r.channel.writeByte('b');
    fail(failure::kOutOfStringSpace, kSite);
  });
  EXPECT_EQ(status, 71);
  // The last report's failure is the run's, and it alone decided the pause.
  EXPECT_EQ(run.currentFailure(), 71);
  EXPECT_TRUE(host.fired());
  const std::string address = addressOf(kSite);
  EXPECT_EQ(mem.console,
            "\r\nOut of string space in module BRINMOSS at address " + address +
                "\r\n\r\nDisk not ready in module BRINMOSS at address " +
                address + "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(std::count(mem.events.begin(), mem.events.end(), "key"), 1);
  // The handle is released even though closing failed.
  EXPECT_EQ(mem.openHandles(), 0u);
}

TEST(EndRun, FailureWhileClosingReportsTheEndOfTheRun) {
  MemHost mem;
  addInPlaceBoard(mem);
  FaultHost host(mem);
  brinmoss::Run run(host);
  host.arm({HostCall::Close, "board", 1, HostError::IoFailed});
  CallSite end;
  const int status = runProgram(run, [&](brinmoss::Run& r) {
    r.channel.openOutput("board");
    // Kept outside the job so that the address in the report can be compared with the very site
    // given to endRun.
    end = CallSite::here();
    return endRun(r, end);
  });
  // The job itself succeeded, yet the failed close turns the status from 0 into 75.
  EXPECT_EQ(status, 75);
  EXPECT_EQ(mem.console,
            "\r\nPath/File access error in module BRINMOSS at address " +
                addressOf(end) + "\r\n");
}

}  // namespace
}  // namespace brinmoss
