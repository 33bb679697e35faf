// Every host call of a whole run made to fail, each named by what it is
// ("the 3rd write on scores.ans"): once (transient) and from then on
// (persistent), with each failure kind that the call can meet. Each run must
// end with its exact report and status, keep the transcript up to the failure,
// close every handle, pause once, and leave every file untouched or as the
// completed run writes it (a device: a prefix of it), and no new file
// beside a board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <regex>

#include "app/run_sequence.h"
#include "tests/hosts/fault_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"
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

std::vector<HostError> kindsFor(HostCall call) {
  std::vector<HostError> kinds = kDeviceFailures;
  if (call == HostCall::WorkingDirectory) {
    kinds.push_back(HostError::Refused);
  } else if (call == HostCall::OpenRead || call == HostCall::OpenWrite ||
             call == HostCall::OpenDevice || call == HostCall::CreateFile ||
             call == HostCall::CreateNew) {
    for (HostError e : {HostError::PathNotFound, HostError::FileNotFound,
                        HostError::AccessDenied, HostError::SharingViolation,
                        HostError::DirectoryFull, HostError::NoFreeHandle,
                        HostError::Refused}) {
      kinds.push_back(e);
    }
  } else {
    kinds.push_back(HostError::IoFailed);
    kinds.push_back(HostError::DiskFull);
    kinds.push_back(HostError::SharingViolation);
  }
  return kinds;
}

struct Fixture {
  const char* name;
  const char* plainBoard;  // as configured
  const char* plainNode;   // the node it opens
  bool plainBoardIsDevice;
  int records;  // and, for disk boards, one more of 600 bytes, so that a
                // board spans blocks
  // BRINMOSS_DEVICE_LPT1, when the printer is something else.
  const char* printer = nullptr;
};

// How a failure names the fixture: its name and what it holds.
void PrintTo(const Fixture& fixture, std::ostream* out) {
  *out << fixture.name << " (" << fixture.records + 1
       << " records, plain board "
       << (fixture.plainBoardIsDevice ? "on a device" : "on disk") << ")";
}

constexpr const char* kOldAnsi = "old colour board";
constexpr const char* kOldPlain = "old plain board";

void setUp(MemHost& host, const Fixture& fixture) {
  host.stdinConsole = host.stdoutConsole = true;
  host.clock = MemHost::at({2026, 12, 22, 8, 30, 0});
  host.addFile("/work/Brinmoss.CFG",
               test::config("roster.txt", "scores.ans", fixture.plainBoard));
  std::string roster;
  for (int k = 1; k <= fixture.records; ++k)
    roster +=
        std::to_string(k * 100) + "\r\nPlayer " + std::to_string(k) + "\r\n";
  const bool diskBoards = std::string(fixture.plainBoard) == "scores.txt";
  if (diskBoards) roster += std::string(600, 'x') + "\r\nLong\r\n";
  host.addFile("/work/roster.txt", roster);
  host.addFile("/work/scores.ans", kOldAnsi);
  if (fixture.printer != nullptr)
    host.environment["BRINMOSS_DEVICE_LPT1"] = fixture.printer;
  if (fixture.plainBoardIsDevice) {
    host.addDevice(fixture.plainNode);
  } else {
    host.addFile(fixture.plainNode, kOldPlain);
  }
}

struct Outcome {
  bool firedWhereNamed = true;
  int status;
  std::string console;
  std::string ansi;
  std::string plain;
  std::size_t keys;
  std::size_t openHandles;
  // A new file left beside a board, though the host removed what it was
  // asked to.
  bool leftover = false;
  // A write that failed was handed over again, or another write followed
  // it on the same handle.
  bool writtenAfterFailedWrite = false;
};

// A run with `fault` armed, when `at` names where it must fire.
Outcome run(const Fixture& fixture,
            const std::optional<FaultHost::Fault>& fault = std::nullopt,
            std::size_t at = 0) {
  MemHost host;
  setUp(host, fixture);
  FaultHost faults(host);
  if (fault) faults.arm(*fault);
  Outcome outcome;
  outcome.status = runBrinmoss(faults);
  outcome.firedWhereNamed = !fault || faults.firedAt() == at;
  outcome.console = host.console;
  outcome.ansi = host.file("/work/scores.ans");
  outcome.plain = host.file(fixture.plainNode);
  outcome.keys = static_cast<std::size_t>(
      std::count(host.events.begin(), host.events.end(), "key"));
  outcome.openHandles = host.openHandles();
  outcome.leftover =
      host.exists("/work/scores.ans.brinmoss-new") ||
      host.exists(std::string(fixture.plainNode) + ".brinmoss-new");
  const auto& log = faults.log();
  const bool removalRefused =
      std::any_of(log.begin(), log.end(), [](const CallRecord& record) {
        return record.call == HostCall::RemoveNew &&
               record.error != HostError::None &&
               record.error != HostError::FileNotFound;
      });
  outcome.leftover = outcome.leftover && !removalRefused;
  if (fault && faults.fired() && log[at].call == HostCall::Write) {
    for (std::size_t i = at + 1; i < log.size(); ++i) {
      if (log[i].call == HostCall::Write && log[i].file == log[at].file) {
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
  // A board on disk is replaced whole or not at all; a device has what
  // reached it.
  auto boardOk = [](const std::string& board, const std::string& old,
                    const std::string& full, bool begun, bool device) {
    if (!begun) return board == old;
    return board == old || board == full || (device && isPrefix(board, full));
  };
  if (failed.leftover) return "a new file left beside a board";
  if (!boardOk(failed.ansi, kOldAnsi, done.ansi, ansiBegun, false))
    return "colour board";
  const std::string oldPlain = fixture.plainBoardIsDevice ? "" : kOldPlain;
  if (!boardOk(failed.plain, oldPlain, done.plain, plainBegun,
               fixture.plainBoardIsDevice))
    return "plain board";
  if (plainBegun && failed.ansi != done.ansi) return "colour board incomplete";
  return "";
}

class FaultInjection : public ::testing::TestWithParam<Fixture> {};

TEST_P(FaultInjection, EveryCallEveryKindTransientAndPersistent) {
  const Fixture fixture = GetParam();
  // The calls of the completed run, in order.
  std::vector<CallRecord> log;
  {
    MemHost host;
    setUp(host, fixture);
    RecordingHost recorder(host);
    ASSERT_EQ(runBrinmoss(recorder), 0);
    log = recorder.log();
  }
  const Outcome done = run(fixture);
  ASSERT_EQ(done.status, 0) << done.console;
  ASSERT_EQ(done.keys, 0u);
  ASSERT_GT(log.size(), 20u);

  std::size_t runs = 0;
  for (std::size_t at = 0; at < log.size(); ++at) {
    const std::string where =
        describe(log[at]) + " (call " + std::to_string(at + 1) + ")";
    for (HostError kind : kindsFor(log[at].call)) {
      for (const bool persistent : {false, true}) {
        const Outcome failed =
            run(fixture, faultAt(log, at, kind, persistent), at);
        ++runs;
        EXPECT_TRUE(failed.firedWhereNamed) << where;
        if (failed.status == 0) {
          // Harmless only where the program can go on: a file that vanished
          // between the open and its creation is created again.
          EXPECT_TRUE(failed.console == done.console &&
                      failed.ansi == done.ansi && failed.plain == done.plain)
              << where << " " << hostErrorName(kind);
          continue;
        }
        const std::string broken = brokenPromise(fixture, done, failed);
        EXPECT_EQ(broken, "")
            << where << " " << hostErrorName(kind)
            << (persistent ? " persistent" : " transient") << "\n"
            << failed.console;
      }
    }
    if (log[at].call == HostCall::Write) {
      for (const bool persistent : {false, true}) {
        FaultHost::Fault fault = faultAt(log, at, HostError::None, persistent);
        fault.shortWrite = true;
        const Outcome failed = run(fixture, fault, at);
        ++runs;
        EXPECT_TRUE(failed.firedWhereNamed) << where;
        EXPECT_NE(failed.status, 0);
        EXPECT_EQ(brokenPromise(fixture, done, failed), "")
            << "short write at " << where;
      }
    }
  }
  std::printf("%s: %zu host calls, %zu failing runs\n", fixture.name,
              log.size(), runs);
  RecordProperty("runs", static_cast<int>(runs));
  RecordProperty("calls", static_cast<int>(log.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultInjection,
    ::testing::Values(
        Fixture{"disk_boards", "scores.txt", "/work/scores.txt", false, 12},
        Fixture{"plain_board_on_a_device", "/dev/lp", "/dev/lp", true, 1},
        Fixture{"plain_board_on_the_printer", "LPT1:", "/dev/lp0", true, 1},
        Fixture{"printer_in_a_file", "LPT1:", "/work/printer.out", false, 1,
                "/work/printer.out"}),
    [](const ::testing::TestParamInfo<Fixture>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace brinmoss
