#include "textio/run.h"

#include <gtest/gtest.h>

#include <regex>

#include "host/fault_host.h"
#include "tests/support.h"

namespace brinmoss {
namespace {

using test::endedWith;

TEST(FailureText, TableAndUnknownCodes) {
  EXPECT_EQ(failureText(53), "File not found");
  EXPECT_EQ(failureText(75), "Path/File access error");
  EXPECT_EQ(failureText(0x9800), "Requires DOS 2.10 or later");
  for (int unknown : {0, 1, 100, 254, 255, 256, 0x97FF}) {
    EXPECT_EQ(failureText(static_cast<FailureCode>(unknown)),
              "Unprintable error")
        << unknown;
  }
}

TEST(DeviceFailureCode, ConditionsInOrder) {
  const struct {
    HostError condition;
    int character;
    int disk;
  } cases[] = {
      {HostError::DeviceSharingViolation, 70, 70},
      {HostError::WriteProtected, 70, 70},
      {HostError::UnknownUnit, 68, 68},
      {HostError::OutOfPaper, 27, 27},
      {HostError::WriteFault, 25, 25},
      {HostError::NotReady, 24, 71},
      {HostError::UnknownMedia, 57, 72},
      {HostError::DeviceFailed, 57, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deviceFailureCode(c.condition, true), c.character)
        << hostErrorName(c.condition);
    EXPECT_EQ(deviceFailureCode(c.condition, false), c.disk)
        << hostErrorName(c.condition);
  }
}

TEST(CallSiteAddress, FormAndDistinctSites) {
  const std::string a = callSiteAddress(CallSite::here());
  const std::string b = callSiteAddress(CallSite::here());
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 4), b.substr(0, 4));  // one code unit per file
  EXPECT_EQ(callSiteAddress({"/x/board/boards.cpp", 7}),
            callSiteAddress({"boards.cpp", 7}));
}

struct Console {
  bool in;
  bool out;
};

// A run that fails with `code` at a known site, on a host whose console
// connections are `console`.
std::string failedRun(Console console, FailureCode code, int* status,
                      std::vector<std::string>* events = nullptr) {
  MemHost host;
  host.stdinConsole = console.in;
  host.stdoutConsole = console.out;
  host.keys = "typed ahead";
  brinmoss::Run run(host);
  *status = endedWith([&] {
    startRun(run);
    enterCall(run, {"app/x.cpp", 10});
    failRun(run, code);
  });
  if (events) *events = host.events;
  return host.console;
}

TEST(FailRun, ReportOnRedirectedOutput) {
  int status = 0;
  std::vector<std::string> events;
  EXPECT_EQ(failedRun({true, false}, 53, &status, &events),
            "\r\nFile not found in module BRINMOSS at address " +
                callSiteAddress({"x.cpp", 10}) + "\r\n");
  EXPECT_EQ(status, 53);
  EXPECT_EQ(events, (std::vector<std::string>{"break off", "break restored"}));
  failedRun({false, true}, 62, &status, &events);
  EXPECT_EQ(events, (std::vector<std::string>{"break off", "break restored"}));
}

TEST(FailRun, PauseForAKeyAtTheConsole) {
  int status = 0;
  std::vector<std::string> events;
  const std::string console = failedRun({true, true}, 62, &status, &events);
  EXPECT_EQ(console,
            "\r\nInput past end of file in module BRINMOSS at address " +
                callSiteAddress({"x.cpp", 10}) +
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

TEST(StartRun, OldHosts) {
  MemHost old;
  old.hostVersion = 0x0209;
  old.stdinConsole = old.stdoutConsole = true;
  brinmoss::Run run(old);
  EXPECT_EQ(endedWith([&] { startRun(run); }), 255);
  EXPECT_EQ(old.console, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_TRUE(old.events.empty());  // no pause, nothing to restore

  MemHost older;
  older.hostVersion = 0x0110;
  brinmoss::Run run2(older);
  EXPECT_EQ(endedWith([&] { startRun(run2); }), 255);
  EXPECT_EQ(older.console, "");
}

TEST(EndRun, ActionsInOrderAndStatusZero) {
  MemHost host;
  host.stdinConsole = host.stdoutConsole = true;
  brinmoss::Run run(host);
  std::string order;
  EXPECT_EQ(endedWith([&] {
              startRun(run);
              addEndAction(run, [&] { order += "a"; });
              addEndAction(run, [&] { order += "b"; });
              endRun(run);
            }),
            0);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"break off", "break restored"}));
}

TEST(FailRun, ReportComesBeforeThePendingBoardBytes) {
  MemHost host;
  brinmoss::Run run(host);
  std::string consoleAtClose;
  EXPECT_EQ(endedWith([&] {
              startRun(run);
              run.channel.openOutput("board");
              run.channel.writeByte('b');
              addEndAction(run, [&] { consoleAtClose = host.console; });
              failRun(run, failure::kOutOfStringSpace);
            }),
            14);
  EXPECT_EQ(host.file("/work/board"), "b");
  EXPECT_NE(consoleAtClose.find("Out of string space"), std::string::npos);
}

TEST(FailRun, FailureWhileClosingGivesASecondReportAndOnePause) {
  MemHost mem;
  mem.stdinConsole = mem.stdoutConsole = true;
  FaultHost host(mem);
  brinmoss::Run run(host);
  const int status = endedWith([&] {
    startRun(run);
    run.channel.openOutput("board");
    run.channel.writeByte('b');
    // currentDirectory, openWrite x2, createFile, isCharDevice: then the
    // cut at the first write-out fails with a drive not ready.
    host.arm({host.calls() + 1, HostError::NotReady});
    enterCall(run, {"board/w.cpp", 3});
    failRun(run, failure::kOutOfStringSpace);
  });
  EXPECT_EQ(status, 71);
  const std::string address = callSiteAddress({"w.cpp", 3});
  EXPECT_EQ(mem.console,
            "\r\nOut of string space in module BRINMOSS at address " + address +
                "\r\n\r\nDisk not ready in module BRINMOSS at address " +
                address + "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(std::count(mem.events.begin(), mem.events.end(), "key"), 1);
  EXPECT_EQ(mem.openHandles(), 0u);
}

}  // namespace
}  // namespace brinmoss
