// Every host call of a whole run made to fail, for every N: once
// (transient) and from then on (persistent), with each failure kind that
// the call can meet. Each run must end with its exact report and status,
// keep the transcript up to the failure, close every handle, pause once,
// and leave every file either untouched or holding a prefix of what the
// completed run writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "app/run_sequence.h"
#include "host/fault_host.h"
#include "host/mem_host.h"
#include "textio/failure.h"

namespace brinmoss {
namespace {

const std::vector<HostError> kDeviceFailures = {
    HostError::DeviceSharingViolation,
    HostError::WriteProtected,
    HostError::UnknownUnit,
    HostError::OutOfPaper,
    HostError::WriteFault,
    HostError::NotReady,
    HostError::UnknownMedia,
    HostError::DeviceFailed};

std::vector<HostError> kindsFor(const std::string& call) {
  std::vector<HostError> kinds = kDeviceFailures;
  if (call == "currentDirectory") {
    kinds.push_back(HostError::Refused);
  } else if (call.rfind("open", 0) == 0 || call == "createFile") {
    for (HostError e : {HostError::PathNotFound, HostError::FileNotFound,
                        HostError::AccessDenied, HostError::SharingViolation,
                        HostError::DirectoryFull, HostError::NoFreeHandle,
                        HostError::Refused}) {
      kinds.push_back(e);
    }
  } else {
    kinds.push_back(HostError::IoFailed);
    kinds.push_back(HostError::SharingViolation);
  }
  return kinds;
}

struct Fixture {
  const char* name;
  bool plainBoardIsDevice;
  int records;  // and one more of 600 bytes, so a board spans blocks
};

constexpr const char* kOldAnsi = "old colour board";
constexpr const char* kOldPlain = "old plain board";

void setUp(MemHost& host, const Fixture& fixture) {
  host.stdinConsole = host.stdoutConsole = true;
  host.clock = {2026, 12, 22, 8, 30, 0, 0};
  host.addFile("/work/Brinmoss.CFG",
               std::string("roster.txt\r\nscores.ans\r\n") +
                   (fixture.plainBoardIsDevice ? "/dev/lp" : "scores.txt") +
                   "\r\nYes\r\n");
  std::string roster;
  for (int k = 1; k <= fixture.records; ++k)
    roster +=
        std::to_string(k * 100) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  if (!fixture.plainBoardIsDevice)
    roster += std::string(600, 'x') + "\r\nLong\r\n";
  host.addFile("/work/roster.txt", roster);
  host.addFile("/work/scores.ans", kOldAnsi);
  if (fixture.plainBoardIsDevice) {
    host.addDevice("/dev/lp");
  } else {
    host.addFile("/work/scores.txt", kOldPlain);
  }
}

struct Outcome {
  int status;
  std::string console;
  std::string ansi;
  std::string plain;
  std::size_t keys;
  std::size_t openHandles;
  // A write that failed was handed over again, or another write followed
  // it on the same handle.
  bool writtenAfterFailedWrite = false;
};

Outcome run(const Fixture& fixture, const FaultHost::Fault& fault) {
  MemHost host;
  setUp(host, fixture);
  FaultHost faults(host);
  faults.arm(fault);
  Outcome outcome;
  outcome.status = runBrinmoss(faults);
  outcome.console = host.console;
  outcome.ansi = host.file("/work/scores.ans");
  outcome.plain =
      host.file(fixture.plainBoardIsDevice ? "/dev/lp" : "/work/scores.txt");
  outcome.keys = static_cast<std::size_t>(
      std::count(host.events.begin(), host.events.end(), "key"));
  outcome.openHandles = host.openHandles();
  const auto& log = faults.log();
  if (fault.at != 0 && fault.at <= log.size() &&
      std::string_view(log[fault.at - 1].name) == "write") {
    for (std::size_t i = fault.at; i < log.size(); ++i) {
      if (std::string_view(log[i].name) == "write" &&
          log[i].handle == log[fault.at - 1].handle) {
        outcome.writtenAfterFailedWrite = true;
      }
    }
  }
  return outcome;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

// Checks a failed run against the completed one; returns a description of
// the first broken promise, or "".
std::string brokenPromise(const Fixture& fixture, const Outcome& done,
                          const Outcome& failed) {
  const auto reportStart = failed.console.find("\r\n\r\n");
  if (reportStart == std::string::npos) return "no report";
  const std::string before = failed.console.substr(0, reportStart + 2);
  if (!isPrefix(before, done.console))
    return "transcript differs before the report";
  static const std::regex kReports(
      "((?:\r\n[^\r\n]+ in module BRINMOSS at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n)+)"
      "\r\nHit any key to return to system\r\n");
  const std::string after = failed.console.substr(reportStart + 2);
  std::smatch match;
  if (!std::regex_match(after, match, kReports)) return "report form: " + after;
  static const std::regex kOne(
      "\r\n([^\r\n]+) in module BRINMOSS at address ([0-9A-F:]{9})\r\n");
  std::string address;
  std::string lastMessage;
  const std::string reports = match[1].str();
  for (std::sregex_iterator it(reports.begin(), reports.end(), kOne), end;
       it != end; ++it) {
    if (!address.empty() && (*it)[2].str() != address)
      return "second report, other address";
    address = (*it)[2].str();
    lastMessage = (*it)[1].str();
  }
  if (lastMessage != failureText(static_cast<FailureCode>(failed.status))) {
    return "status " + std::to_string(failed.status) + " but report " +
           lastMessage;
  }
  if (failed.writtenAfterFailedWrite) return "wrote again after a failed write";
  if (failed.keys != 1)
    return "paused " + std::to_string(failed.keys) + " times";
  if (failed.openHandles != 0) return "handles left open";
  const bool ansiBegun =
      before.find("Deleting Old ANSI Scoreboard") != std::string::npos;
  const bool plainBegun =
      before.find("Deleting ASCII Old Scoreboard") != std::string::npos;
  auto boardOk = [](const std::string& board, const std::string& old,
                    const std::string& full, bool begun) {
    return begun ? (board == old || isPrefix(board, full)) : board == old;
  };
  if (!boardOk(failed.ansi, kOldAnsi, done.ansi, ansiBegun))
    return "colour board";
  const std::string oldPlain = fixture.plainBoardIsDevice ? "" : kOldPlain;
  if (!boardOk(failed.plain, oldPlain, done.plain, plainBegun))
    return "plain board";
  if (plainBegun && failed.ansi != done.ansi) return "colour board incomplete";
  return "";
}

class FaultInjection : public ::testing::TestWithParam<Fixture> {};

TEST_P(FaultInjection, EveryCallEveryKindTransientAndPersistent) {
  const Fixture fixture = GetParam();
  const Outcome done = run(fixture, {});
  ASSERT_EQ(done.status, 0) << done.console;
  ASSERT_EQ(done.keys, 0u);

  // The names of the calls in order, from a counting run.
  std::vector<std::string> names;
  for (std::size_t n = 1;; ++n) {
    MemHost host;
    setUp(host, fixture);
    FaultHost faults(host);
    faults.arm({n, HostError::DeviceFailed});
    runBrinmoss(faults);
    if (!faults.fired()) break;
    names.push_back(faults.firedCall());
  }
  ASSERT_GT(names.size(), 20u);

  std::size_t runs = 0;
  for (std::size_t n = 1; n <= names.size(); ++n) {
    for (HostError kind : kindsFor(names[n - 1])) {
      for (const bool persistent : {false, true}) {
        const Outcome failed = run(fixture, {n, kind, persistent});
        ++runs;
        if (failed.status == 0) {
          // Harmless only where the program can go on: a file that vanished
          // between the open and its creation is created again.
          EXPECT_TRUE(failed.console == done.console &&
                      failed.ansi == done.ansi && failed.plain == done.plain)
              << names[n - 1] << " #" << n << " " << hostErrorName(kind);
          continue;
        }
        const std::string broken = brokenPromise(fixture, done, failed);
        EXPECT_EQ(broken, "")
            << names[n - 1] << " #" << n << " " << hostErrorName(kind)
            << (persistent ? " persistent" : " transient") << "\n"
            << failed.console;
      }
    }
    if (names[n - 1] == "write") {
      for (const bool persistent : {false, true}) {
        const Outcome failed =
            run(fixture, {n, HostError::None, persistent, true});
        ++runs;
        EXPECT_NE(failed.status, 0);
        EXPECT_EQ(brokenPromise(fixture, done, failed), "")
            << "short write #" << n;
      }
    }
  }
  std::printf("%s: %zu host calls, %zu failing runs\n", fixture.name,
              names.size(), runs);
  RecordProperty("runs", static_cast<int>(runs));
  RecordProperty("calls", static_cast<int>(names.size()));
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjection,
                         ::testing::Values(Fixture{"disk_boards", false, 12},
                                           Fixture{"plain_board_on_a_device",
                                                   true, 1}),
                         [](const ::testing::TestParamInfo<Fixture>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace brinmoss
