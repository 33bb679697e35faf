#include "textio/channel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/fault_host.h"
#include "tests/support.h"
#include "textio/print.h"
#include "textio/value_text.h"

namespace brinmoss {
namespace {

using test::endedWith;
using test::MemRun;

// The lines of `bytes` read until atEnd, and the status the run ended with
// (-1 when every read succeeded).
struct ReadResult {
  std::vector<std::string> lines;
  int status = -1;
};

ReadResult readAll(const std::string& bytes, bool device = false) {
  MemRun r;
  if (device) {
    r.host.addDevice("/work/in", bytes);
  } else {
    r.host.addFile("/work/in", bytes);
  }
  ReadResult result;
  result.status = endedWith([&] {
    r.run.channel.openInput("in");
    while (!r.run.channel.atEnd()) {
      result.lines.emplace_back(r.run.channel.readLine().bytes());
    }
  });
  return result;
}

using Lines = std::vector<std::string>;

TEST(ReadLine, LineRules) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\r\n", {"A", ""}},
      {"A\rB", {"A", "B"}},
      {"A\nB\nC\n", {"A\nB\nC\n"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\rB\rC", {"A\n\n\rB", "C"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {std::string("\0\0\r\n", 4), {""}},
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},
      {"AB\x1a"
       "C",
       {"AB"}},
      {"", {}},
      {"\x1a"
       "A",
       {}},
      {"A\r\n\r\n", {"A", ""}},
      {std::string("A\r\n\0\0", 5), {"A", ""}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    const ReadResult result = readAll(c.bytes);
    EXPECT_EQ(result.status, -1) << c.bytes;
    EXPECT_EQ(result.lines, c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST(ReadLine, ByteTwentySixIsOrdinaryOnADevice) {
  const ReadResult result = readAll(
      "A\x1a"
      "B\r\nC",
      true);
  EXPECT_EQ(result.lines, (Lines{"A\x1a"
                                 "B",
                                 "C"}));
}

TEST(ReadLine, LongLinesAreReadWhole) {
  for (std::size_t length : {254u, 255u, 256u, 510u, 511u, 5000u, 32766u}) {
    const ReadResult result = readAll(std::string(length, 'x') + "\r\nyz");
    ASSERT_EQ(result.lines.size(), 2u) << length;
    EXPECT_EQ(result.lines[0].size(), length);
    EXPECT_EQ(result.lines[1], "yz");
  }
}

TEST(ReadLine, LineBeyondTheLimitIsIllegal) {
  MemRun r;
  r.host.addFile("/work/in", std::string(32767, 'x'));
  r.run.channel.openInput("in");
  EXPECT_EQ(endedWith([&] { r.run.channel.readLine(); }), 5);
  EXPECT_EQ(r.run.channel.mode, ChannelMode::Closed);  // closed at the end
}

TEST(ReadLine, PastTheEnd) {
  MemRun r;
  r.host.addFile("/work/in", "A\r\n");
  r.run.channel.openInput("in");
  EXPECT_EQ(r.run.channel.readLine().bytes(), "A");
  EXPECT_EQ(endedWith([&] { r.run.channel.readLine(); }), 62);
  EXPECT_NE(r.console().find("\r\nInput past end of file in module BRINMOSS"),
            std::string::npos);
}

TEST(ReadLine, StoreFullWhileALineGrows) {
  MemRun r;
  std::vector<Text> kept;
  kept.push_back(concatText(r.run, std::string(32000, 'k'), ""));
  r.host.addFile("/work/in", std::string(30000, 'x'));
  r.run.channel.openInput("in");
  EXPECT_EQ(endedWith([&] { r.run.channel.readLine(); }), 14);
}

TEST(AtEnd, LooksAheadOneByteOnly) {
  MemRun r;
  r.host.addFile("/work/in", "A\r\nB");
  auto reads = [&] {
    return std::count_if(
        r.host.calls.begin(), r.host.calls.end(),
        [](const std::string& c) { return c.rfind("read", 0) == 0; });
  };
  r.run.channel.openInput("in");
  EXPECT_FALSE(r.run.channel.atEnd());
  r.run.channel.readLine();
  r.run.channel.readLine();
  // The second line ended at the read that gave no byte; the end test
  // needs no further read.
  EXPECT_EQ(reads(), 2);
  EXPECT_TRUE(r.run.channel.atEnd());
  EXPECT_EQ(reads(), 2);
}

TEST(Channel, DiskInputAndOutputMoveIn512ByteBlocks) {
  MemRun r;
  std::string roster;
  for (int i = 0; i < 400; ++i) roster += "1234567\r\n";  // 3600 bytes
  r.host.addFile("/work/in", roster);
  r.run.channel.openInput("in");
  while (!r.run.channel.atEnd()) r.run.channel.readLine();
  r.run.channel.close();
  r.run.channel.openOutput("out");
  for (int i = 0; i < 1300; ++i) r.run.channel.writeByte('z');
  r.run.channel.close();
  EXPECT_EQ(
      r.host.calls,
      (std::vector<std::string>{
          "open /work/in", "read /work/in 512 -> 512",
          "read /work/in 512 -> 512", "read /work/in 512 -> 512",
          "read /work/in 512 -> 512", "read /work/in 512 -> 512",
          "read /work/in 512 -> 512", "read /work/in 512 -> 512",
          "read /work/in 512 -> 16", "read /work/in 512 -> 0", "close /work/in",
          "create /work/out", "open /work/out", "truncate /work/out",
          "write /work/out 512 -> 512", "write /work/out 512 -> 512",
          "write /work/out 276 -> 276", "close /work/out"}));
  EXPECT_EQ(r.host.file("/work/out"), std::string(1300, 'z'));
}

TEST(Channel, OutputReplacesALongerFileAndAnEmptyBoardIsEmpty) {
  MemRun r;
  r.host.addFile("/work/board", std::string(2000, 'o'));
  r.run.channel.openOutput("board");
  for (char c : std::string("new"))
    r.run.channel.writeByte(static_cast<std::uint8_t>(c));
  r.run.channel.close();
  EXPECT_EQ(r.host.file("/work/board"), "new");
  r.run.channel.openOutput("board");
  r.run.channel.close();
  EXPECT_EQ(r.host.file("/work/board"), "");
}

TEST(Channel, OpenWithoutWriteOutKeepsTheOldBytesUntilTheFirstWriteOut) {
  MemRun r;
  r.host.addFile("/work/board", "old");
  r.run.channel.openOutput("board");
  r.run.channel.writeByte('n');
  EXPECT_EQ(r.host.file("/work/board"), "old");
  r.run.channel.close();
  EXPECT_EQ(r.host.file("/work/board"), "n");
}

TEST(Channel, OutputColumnCountsPrintableBytes) {
  MemRun r;
  r.run.channel.openOutput("out");
  for (char c : std::string("\x1b[32mPress"))
    r.run.channel.writeByte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(r.run.channel.outputColumn, 9);
  r.run.channel.writeByte('\n');
  EXPECT_EQ(r.run.channel.outputColumn, 9);
  r.run.channel.writeByte('\r');
  EXPECT_EQ(r.run.channel.outputColumn, 0);
  for (int i = 0; i < 256; ++i) r.run.channel.writeByte(0xE9);
  EXPECT_EQ(r.run.channel.outputColumn, 0);  // wraps at 256
}

TEST(Channel, HostDeviceDropsByte26AndWritesEachByte) {
  MemRun r;
  r.host.addDevice("/dev/board");
  r.run.channel.openOutput("/dev/board");
  EXPECT_EQ(r.run.channel.kind, ChannelKind::HostDevice);
  for (char c : std::string("a\x1a"
                            "b"))
    r.run.channel.writeByte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(r.host.file("/dev/board"), "ab");
  r.run.channel.close();
  EXPECT_EQ(std::count_if(
                r.host.calls.begin(), r.host.calls.end(),
                [](const std::string& c) { return c.rfind("write", 0) == 0; }),
            2);
}

TEST(Channel, CloseOnAClosedChannelDoesNothing) {
  MemRun r;
  r.run.channel.close();
  r.run.channel.close();
  EXPECT_EQ(r.console(), "");
  EXPECT_TRUE(r.host.calls.empty());
}

// One failing situation: what the run reports and the channel's mode after.
struct FailureCase {
  const char* what;
  std::function<void(MemRun&)> setUp;
  std::function<void(TextChannel&)> act;
  int status;
  ChannelMode modeAfter;
};

void expectFailures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    MemRun r;
    if (c.setUp) c.setUp(r);
    std::optional<ChannelMode> after;
    // The end action would close the channel; look at it before that.
    r.run.endActions.clear();
    r.run.endActions.push_back([&] { after = r.run.channel.mode; });
    const std::size_t storeBefore = r.run.store.used();
    EXPECT_EQ(endedWith([&] { c.act(r.run.channel); }), c.status) << c.what;
    EXPECT_NE(r.console().find(
                  std::string(failureText(static_cast<FailureCode>(c.status))) +
                  " in module BRINMOSS at address "),
              std::string::npos)
        << c.what << ": " << r.console();
    ASSERT_TRUE(after.has_value()) << c.what;
    EXPECT_EQ(*after, c.modeAfter) << c.what;
    if (c.modeAfter == ChannelMode::Closed) {
      EXPECT_EQ(r.host.openHandles(), 0u) << c.what;
      EXPECT_EQ(r.run.store.used(), storeBefore) << c.what;
    }
  }
}

TEST(Channel, FailureTable) {
  auto file = [](const char* path, std::string data = "x\r\n") {
    return [=](MemRun& r) { r.host.addFile(path, data); };
  };
  using M = ChannelMode;
  expectFailures({
      {"empty name", nullptr, [](TextChannel& c) { c.openInput(""); }, 52,
       M::Closed},
      {"bad name", nullptr, [](TextChannel& c) { c.openInput("a*b"); }, 64,
       M::Closed},
      {"bad printer option", nullptr,
       [](TextChannel& c) { c.openOutput("LPT1:xyz"); }, 64, M::Closed},
      {"no drive", nullptr, [](TextChannel& c) { c.openInput("Q:\\x"); }, 68,
       M::Closed},
      {"pipe", nullptr, [](TextChannel& c) { c.openOutput("PIPE:"); }, 68,
       M::Closed},
      {"already open", file("/work/a"),
       [](TextChannel& c) {
         c.openInput("a");
         c.openInput("a");
       },
       55, M::Input},
      {"keyboard for output", nullptr,
       [](TextChannel& c) { c.openOutput("KYBD:"); }, 54, M::Closed},
      {"screen for input", nullptr,
       [](TextChannel& c) { c.openInput("scrn:"); }, 54, M::Closed},
      {"printer for input", nullptr,
       [](TextChannel& c) { c.openInput("LPT2:"); }, 54, M::Closed},
      {"missing file", nullptr, [](TextChannel& c) { c.openInput("nothere"); },
       53, M::Closed},
      {"missing directory", nullptr,
       [](TextChannel& c) { c.openInput("no/x"); }, 76, M::Closed},
      {"missing directory for output", nullptr,
       [](TextChannel& c) { c.openOutput("no/x"); }, 76, M::Closed},
      {"directory for input", [](MemRun& r) { r.host.addDirectory("/work/d"); },
       [](TextChannel& c) { c.openInput("d"); }, 75, M::Closed},
      {"directory for output",
       [](MemRun& r) { r.host.addDirectory("/work/d"); },
       [](TextChannel& c) { c.openOutput("d"); }, 75, M::Closed},
      {"read-only for output",
       [](MemRun& r) {
         r.host.addFile("/work/ro", "");
         r.host.node("/work/ro").readOnly = true;
       },
       [](TextChannel& c) { c.openOutput("ro"); }, 75, M::Closed},
      {"no handle for input",
       [](MemRun& r) {
         r.host.addFile("/work/a", "");
         r.host.maxHandles = 0;
       },
       [](TextChannel& c) { c.openInput("a"); }, 53, M::Closed},
      {"no handle for output",
       [](MemRun& r) {
         r.host.addFile("/work/a", "");
         r.host.maxHandles = 0;
       },
       [](TextChannel& c) { c.openOutput("a"); }, 67, M::Closed},
      {"no storage",
       [](MemRun& r) {
         r.host.addFile("/work/a", "");
         ASSERT_TRUE(r.run.store.take(TextStore::kCapacity - 100));
       },
       [](TextChannel& c) { c.openInput("a"); }, 7, M::Closed},
      {"read on closed", nullptr, [](TextChannel& c) { c.readLine(); }, 52,
       M::Closed},
      {"end test on closed", nullptr, [](TextChannel& c) { c.atEnd(); }, 52,
       M::Closed},
      {"write on closed", nullptr, [](TextChannel& c) { c.writeByte('x'); }, 52,
       M::Closed},
      {"write on input", file("/work/a"),
       [](TextChannel& c) {
         c.openInput("a");
         c.writeByte('x');
       },
       54, M::Input},
      {"end test on output", nullptr,
       [](TextChannel& c) {
         c.openOutput("o");
         c.atEnd();
       },
       54, M::Output},
      {"end test on keyboard",
       [](MemRun& r) { r.host.devices[DeviceName::Keyboard]; },
       [](TextChannel& c) {
         c.openInput("KYBD:");
         c.atEnd();
       },
       5, M::Input},
      {"end test on console", nullptr,
       [](TextChannel& c) {
         c.openOutput("CONS:");
         c.atEnd();
       },
       54, M::Output},
      {"past end", file("/work/a", ""),
       [](TextChannel& c) {
         c.openInput("a");
         c.readLine();
       },
       62, M::Input},
      {"disk full", [](MemRun& r) { r.host.diskFree = 100; },
       [](TextChannel& c) {
         c.openOutput("o");
         for (int i = 0; i < 513; ++i) c.writeByte('x');
       },
       61, M::Closed},
      {"disk full at close", [](MemRun& r) { r.host.diskFree = 10; },
       [](TextChannel& c) {
         c.openOutput("o");
         for (int i = 0; i < 20; ++i) c.writeByte('x');
         c.close();
       },
       61, M::Closed},
  });
}

// A FaultHost over a MemRun's host, armed to fail the call named `call`
// (counted over the whole test) with `error`.
struct FaultRun {
  explicit FaultRun(FaultHost::Fault fault) : faults(mem), run(faults) {
    startRun(run);
    faults.arm(fault);
  }
  MemHost mem;
  FaultHost faults;
  Run run;
};

TEST(Channel, HostFailuresOfTransfers) {
  const struct {
    const char* what;
    std::size_t failAt;  // counted file calls
    HostError error;
    bool device;
    bool output;
    int status;
    bool closedAfter;
  } cases[] = {
      // Calls: currentDirectory, the open, isCharDevice, setRawMode on a
      // device, then reads or writes; a disk board cuts, writes, seeks and
      // closes at close.
      {"read on a disk file", 4, HostError::IoFailed, false, false, 75, false},
      {"read sharing violation", 4, HostError::SharingViolation, false, false,
       70, false},
      {"read on a device", 5, HostError::IoFailed, true, false, 57, false},
      {"disk not ready on read", 4, HostError::NotReady, false, false, 71,
       false},
      {"unknown media on read", 4, HostError::UnknownMedia, false, false, 72,
       false},
      {"device timeout on read", 5, HostError::NotReady, true, false, 24,
       false},
      {"out of paper on write", 5, HostError::OutOfPaper, true, true, 27,
       false},
      {"write fault on write", 5, HostError::WriteFault, true, true, 25, false},
      {"write-protected on cut", 4, HostError::WriteProtected, false, true, 70,
       true},
      {"write error at close", 5, HostError::IoFailed, false, true, 75, true},
      {"seek error at close", 6, HostError::IoFailed, false, true, 75, true},
      {"close error", 7, HostError::IoFailed, false, true, 75, true},
      {"device close error", 6, HostError::DeviceFailed, true, true, 57, true},
      {"not ready at open", 2, HostError::NotReady, false, true, 71, true},
      {"raw refused", 4, HostError::IoFailed, true, false, 57, true},
      {"device query fails", 3, HostError::IoFailed, false, false, 57, true},
  };
  for (const auto& c : cases) {
    FaultRun r({c.failAt, c.error});
    if (c.device) {
      r.mem.addDevice("/work/f", "abc\r\n");
    } else {
      r.mem.addFile("/work/f", "abc\r\n");
    }
    std::optional<ChannelMode> after;
    r.run.endActions.assign(1, [&] { after = r.run.channel.mode; });
    const int status = endedWith([&] {
      if (c.output) {
        r.run.channel.openOutput("f");
        r.run.channel.writeByte('x');
        r.run.channel.close();
      } else {
        r.run.channel.openInput("f");
        r.run.channel.readLine();
      }
    });
    EXPECT_EQ(status, c.status) << c.what << " failed " << r.faults.firedCall();
    ASSERT_TRUE(after.has_value()) << c.what;
    EXPECT_EQ(*after == ChannelMode::Closed, c.closedAfter) << c.what;
  }
}

TEST(Channel, CreateRefusals) {
  const struct {
    HostError error;
    int status;
  } cases[] = {{HostError::DirectoryFull, 67},
               {HostError::AccessDenied, 75},
               {HostError::NoFreeHandle, 67},
               {HostError::Refused, 67}};
  for (const auto& c : cases) {
    // currentDirectory, openWrite (file not found), createFile.
    FaultRun r({3, c.error});
    EXPECT_EQ(endedWith([&] { r.run.channel.openOutput("new"); }), c.status)
        << hostErrorName(c.error);
  }
}

TEST(Channel, NamedDevices) {
  MemRun r;
  r.run.endActions.clear();
  r.host.devices[DeviceName::Lpt1];
  r.host.devices[DeviceName::Com1].input = "AT\rOK\r\n";
  EXPECT_EQ(endedWith([&] { r.run.channel.openOutput("lpt1: bin "); }), -1)
      << r.console();
  EXPECT_EQ(r.run.channel.lineEnd(), "\r\n");
  printItem(r.run, OutputTarget::Channel, "page", ItemEnd::Line);
  r.run.channel.close();
  EXPECT_EQ(r.host.devices[DeviceName::Lpt1].data, "page\r\n");

  r.run.channel.openInput("COM1:9600,N,8,1");
  EXPECT_EQ(r.run.channel.lineEnd(), "\r");
  EXPECT_FALSE(r.run.channel.atEnd());
  EXPECT_EQ(r.run.channel.readLine().bytes(), "AT");
  // A named device ends its line at the CR without looking further.
  EXPECT_EQ(r.run.channel.readLine().bytes(), "OK");
  EXPECT_EQ(r.run.channel.readLine().bytes(), "\n");
  EXPECT_TRUE(r.run.channel.atEnd());  // nothing waits in its queue
  r.run.channel.close();

  r.run.channel.openOutput("Scrn:");
  printItem(r.run, OutputTarget::Channel, "on screen", ItemEnd::Line);
  // The screen keeps the console's 80 columns: an item that does not fit
  // starts a new line (CR, shown on the console as CR LF).
  printItem(r.run, OutputTarget::Channel, std::string(70, 's'), ItemEnd::Join);
  printItem(r.run, OutputTarget::Channel, std::string(11, 't'), ItemEnd::Line);
  r.run.channel.close();
  r.run.channel.openOutput("CONS:");
  printItem(r.run, OutputTarget::Channel, "raw\n", ItemEnd::Line);
  r.run.channel.close();
  EXPECT_EQ(r.console(), "on screen\r\n" + std::string(70, 's') + "\r\n" +
                             std::string(11, 't') + "\r\nraw\n\r\n");
}

TEST(Channel, NamedDeviceNamesNeedTheirColon) {
  MemRun r;
  r.run.channel.openOutput("SCRN");
  EXPECT_EQ(r.run.channel.kind, ChannelKind::DiskFile);
  r.run.channel.close();
  r.run.channel.openOutput("SCRNX");
  EXPECT_EQ(r.run.channel.kind, ChannelKind::DiskFile);
  r.run.channel.close();
  EXPECT_TRUE(r.host.exists("/work/SCRN"));
}

}  // namespace
}  // namespace brinmoss
