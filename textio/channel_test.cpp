#include "textio/channel.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/run_support.h"
#include "textio/print.h"
#include "textio/value_text.h"

namespace brinmoss {
namespace {

using test::failureOf;
using test::MemRun;
using Lines = std::vector<std::string>;

// The lines of `bytes` read until atEnd, and the failure that ended the
// reading (-1 when every read succeeded).
struct ReadResult {
  Lines lines;
  int status = -1;
};

ReadResult readAll(const std::string& bytes, bool device = false) {
  MemRun r;
  if (device) {
    r.mem.addDevice("/work/in", bytes);
  } else {
    r.mem.addFile("/work/in", bytes);
  }
  TextChannel& channel = r.run.channel;
  ReadResult result;
  result.status = failureOf([&] {
    channel.openInput("in");
    while (!channel.atEnd())
      result.lines.emplace_back(channel.readLine().bytes());
  });
  return result;
}

void writeText(TextChannel& channel, std::string_view bytes) {
  for (const char c : bytes) channel.writeByte(static_cast<std::uint8_t>(c));
}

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
      // A CR that ends the data, at the end of a short last block: no LF
      // follows, whatever the buffer held before.
      {"AB\nCD" + std::string(505, 'p') + "\r\nx\r",
       {"AB\nCD" + std::string(505, 'p'), "x"}},
      // A CR at the end of a full block, its LF in the next.
      {std::string(511, 'q') + "\r\nz", {std::string(511, 'q'), "z"}},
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
  // A byte the end test or a CR's look-ahead held back is read next, a 0
  // byte too (and then dropped).
  EXPECT_EQ(readAll(std::string("A\r\n\0", 4), true).lines, (Lines{"A", ""}));
  EXPECT_EQ(readAll(std::string("A\r\0B", 4), true).lines, (Lines{"A", "B"}));
}

// On a host device the end test reads one byte ahead and holds it: a 0
// byte held is a byte like any other, so the data is not at its end until
// it has been read (and dropped from its line).
TEST(AtEnd, HeldZeroByteIsNotTheEnd) {
  for (const std::string& bytes :
       {std::string("\0", 1), std::string("A\r\0", 3)}) {
    MemRun r;
    r.mem.addDevice("/work/in", bytes);
    TextChannel& channel = r.run.channel;
    channel.openInput("in");
    if (bytes.size() > 1) {
      EXPECT_EQ(channel.readLine().bytes(), "A");
    }
    EXPECT_FALSE(channel.atEnd()) << ::testing::PrintToString(bytes);
    EXPECT_FALSE(channel.atEnd()) << ::testing::PrintToString(bytes);
    EXPECT_EQ(failureOf([&] { EXPECT_EQ(channel.readLine().bytes(), ""); }), -1)
        << ::testing::PrintToString(bytes);
    EXPECT_TRUE(channel.atEnd()) << ::testing::PrintToString(bytes);
  }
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
  r.mem.addFile("/work/in", std::string(32767, 'x'));
  r.run.channel.openInput("in");
  EXPECT_EQ(failureOf([&] { r.run.channel.readLine(); }), 5);
  EXPECT_EQ(r.run.channel.mode(), ChannelMode::Input);
}

TEST(ReadLine, PastTheEnd) {
  MemRun r;
  r.mem.addFile("/work/in", "A\r\n");
  r.run.channel.openInput("in");
  EXPECT_EQ(r.run.channel.readLine().bytes(), "A");
  EXPECT_EQ(failureOf([&] { r.run.channel.readLine(); }), 62);
  EXPECT_EQ(r.run.channel.mode(), ChannelMode::Input);
}

// LFs, and one CR right after them, stay in a line and count toward its
// 32,766 bytes: the line is refused exactly where it passes the limit.
TEST(ReadLine, BytesKeptInTheLineCountTowardItsLimit) {
  const std::string x(32764, 'x');
  const struct {
    std::string bytes;
    int status;  // -1: read
    std::size_t length;
  } cases[] = {
      {std::string(32766, 'x') + "\r\n", -1, 32766},
      {x + "\n\r\r\n", -1, 32766},  // x, LF, CR: 32,766
      {x + "\n\n\r\r\n", 5, 0},     // the CR after the LFs is byte 32,767
      {x + "x\n\r\n", 5, 0},        // the CR after the LF is byte 32,767
      {x + "x\n\n", 5, 0},          // the second LF is byte 32,767
      {x + "\n\nx", 5, 0},
  };
  for (const auto& c : cases) {
    MemRun r;
    r.mem.addFile("/work/in", c.bytes);
    r.run.channel.openInput("in");
    std::size_t length = 0;
    EXPECT_EQ(failureOf([&] { length = r.run.channel.readLine().size(); }),
              c.status)
        << c.bytes.size();
    EXPECT_EQ(length, c.length);
  }
}

// A line that does not fit the store is out of string space; the store is
// asked while the line grows, so a line that cannot fit is out of string
// space before it is too long.
TEST(ReadLine, LineThatDoesNotFitTheStore) {
  for (const std::size_t length : {30000u, 40000u}) {
    MemRun r;
    const Text kept = concatText(r.run.store, std::string(32000, 'k'), "");
    r.mem.addFile("/work/in", std::string(length, 'x'));
    r.run.channel.openInput("in");
    EXPECT_EQ(failureOf([&] { r.run.channel.readLine(); }), 14) << length;
  }
}

// A line read into a text is made before that text gives its room back:
// it must fit beside it. A short line (taken whole from the buffer) and a
// long one alike; one byte short of room is out of string space, and the
// text keeps its bytes.
TEST(ReadLine, IntoATextMustFitBesideIt) {
  for (const std::size_t length : {10u, 300u}) {
    for (const bool room : {false, true}) {
      MemRun r;
      r.mem.addFile("/work/in", std::string(length, 'x') + "\r\n");
      r.run.channel.openInput("in");
      Text old = makeText(r.run.store, std::string(100, 'o'));
      const std::size_t left = TextStore::kCapacity - r.run.store.used();
      const Text filler = makeText(
          r.run.store, std::string(left - length + (room ? 0 : 1), 'f'));
      EXPECT_EQ(failureOf([&] { r.run.channel.readLine(old); }), room ? -1 : 14)
          << length;
      EXPECT_EQ(old.bytes(),
                room ? std::string(length, 'x') : std::string(100, 'o'))
          << length;
      EXPECT_EQ(r.run.store.used(), room ? TextStore::kCapacity - 100
                                         : TextStore::kCapacity - length + 1)
          << length;
    }
  }
}

TEST(AtEnd, LooksAheadOneByteOnly) {
  MemRun r;
  r.mem.addFile("/work/in", "A\r\nB");
  TextChannel& channel = r.run.channel;
  channel.openInput("in");
  EXPECT_FALSE(channel.atEnd());
  channel.readLine();
  channel.readLine();
  // The second line ended at the read that gave no byte; the end test
  // needs no further read.
  EXPECT_EQ(r.host.count(HostCall::Read, "in"), 2u);
  EXPECT_TRUE(channel.atEnd());
  EXPECT_EQ(r.host.count(HostCall::Read, "in"), 2u);
}

TEST(Channel, DiskInputAndOutputMoveIn512ByteBlocks) {
  MemRun r;
  std::string roster;
  for (int i = 0; i < 400; ++i) roster += "1234567\r\n";  // 3600 bytes
  r.mem.addFile("/work/in", roster);
  TextChannel& channel = r.run.channel;
  channel.openInput("in");
  while (!channel.atEnd()) channel.readLine();
  channel.close();
  channel.openOutput("out");
  for (int i = 0; i < 1300; ++i) channel.writeByte('z');
  channel.close();
  std::vector<std::string> calls;
  for (const CallRecord& record : r.host.log())
    calls.push_back(describe(record));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"workingDirectory ",
                                      "openRead in",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 512",
                                      "read in 512 -> 16",
                                      "read in 512 -> 0",
                                      "close in",
                                      "openWrite out -> FileNotFound",
                                      "createNew out.brinmoss-new",
                                      "write out.brinmoss-new 512 -> 512",
                                      "write out.brinmoss-new 512 -> 512",
                                      "write out.brinmoss-new 276 -> 276",
                                      "seekEnd out.brinmoss-new",
                                      "close out.brinmoss-new",
                                      "replaceFile out"}));
  EXPECT_EQ(r.mem.file("/work/out"), std::string(1300, 'z'));
}

TEST(Channel, OutputReplacesALongerFileAndAnEmptyBoardIsEmpty) {
  MemRun r;
  r.mem.addFile("/work/board", std::string(2000, 'o'));
  r.run.channel.openOutput("board");
  writeText(r.run.channel, "new");
  r.run.channel.close();
  EXPECT_EQ(r.mem.file("/work/board"), "new");
  r.run.channel.openOutput("board");
  r.run.channel.close();
  EXPECT_EQ(r.mem.file("/work/board"), "");
}

TEST(Channel, OpenWithoutWriteOutKeepsTheOldBytesUntilTheFirstWriteOut) {
  MemRun r;
  r.mem.addFile("/work/board", "old");
  r.run.channel.openOutput("board");
  r.run.channel.writeByte('n');
  EXPECT_EQ(r.mem.file("/work/board"), "old");
  r.run.channel.close();
  EXPECT_EQ(r.mem.file("/work/board"), "n");
}

TEST(Channel, OutputColumnCountsPrintableBytes) {
  MemRun r;
  TextChannel& channel = r.run.channel;
  channel.openOutput("out");
  writeText(channel, "\x1b[32mPress");
  EXPECT_EQ(channel.outputColumn(), 9);
  channel.writeByte('\n');
  EXPECT_EQ(channel.outputColumn(), 9);
  channel.writeByte('\r');
  EXPECT_EQ(channel.outputColumn(), 0);
  for (int i = 0; i < 256; ++i) channel.writeByte(0xE9);
  EXPECT_EQ(channel.outputColumn(), 0);  // wraps at 256
  // Written in bulk, the count is the same.
  channel.write("ab\rcde\x01");
  EXPECT_EQ(channel.outputColumn(), 3);
}

TEST(Channel, HostDeviceDropsByte26AndWritesEachByte) {
  MemRun r;
  r.mem.addDevice("/dev/board");
  r.run.channel.openOutput("/dev/board");
  EXPECT_EQ(r.run.channel.kind(), Device::HostDevice);
  writeText(r.run.channel,
            "a\x1a"
            "b");
  EXPECT_EQ(r.mem.file("/dev/board"), "ab");
  // The column counts each byte as it goes: CR restarts it, the escape
  // byte and LF take none.
  printItem(r.run, OutputTarget::Channel, "\r\x1b[32mPress\n", ItemEnd::Zone);
  printItem(r.run, OutputTarget::Channel, "\x01", ItemEnd::Line);
  EXPECT_EQ(r.mem.file("/dev/board"), "ab\r\x1b[32mPress\n     \x01\r\n");
  r.run.channel.close();
  EXPECT_EQ(r.host.count(HostCall::Write, "/dev/board"), 22u);
}

// A one-byte transfer that takes nothing: on the host's console the byte
// is lost as on the console (its column still counts) and the run goes on;
// on any other device it is a device I/O error that closes the channel.
TEST(Channel, ConsoleDeviceMayTakeOneByteFewer) {
  for (const bool console : {true, false}) {
    MemRun r;
    r.mem.addDevice("/dev/tty");
    if (console) r.mem.consoleDevice = "/dev/tty";
    FaultHost::Fault fault;
    fault.call = HostCall::Write;
    fault.file = "/dev/tty";
    fault.nth = 2;
    fault.shortWrite = true;
    r.host.arm(fault);
    TextChannel& channel = r.run.channel;
    const int status = failureOf([&] {
      channel.openOutput("/dev/tty");
      writeText(channel, "abc");
      EXPECT_EQ(channel.outputColumn(), 3);
      channel.close();
    });
    ASSERT_TRUE(r.host.fired());
    if (console) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(r.mem.file("/dev/tty"), "ac");
    } else {
      EXPECT_EQ(status, 57);
      EXPECT_EQ(r.mem.file("/dev/tty"), "a");
      EXPECT_EQ(channel.mode(), ChannelMode::Closed);
    }
  }
}

TEST(Channel, CloseOnAClosedChannelDoesNothing) {
  MemRun r;
  r.run.channel.close();
  r.run.channel.close();
  EXPECT_EQ(r.console(), "");
  EXPECT_TRUE(r.host.log().empty());
}

// One failing situation: the failure and the channel's mode after it.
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
    const std::size_t storeBefore = r.run.store.used();
    EXPECT_EQ(failureOf([&] { c.act(r.run.channel); }), c.status) << c.what;
    EXPECT_EQ(r.run.channel.mode(), c.modeAfter) << c.what;
    if (c.modeAfter == ChannelMode::Closed) {
      EXPECT_EQ(r.mem.openHandles(), 0u) << c.what;
      EXPECT_EQ(r.run.store.used(), storeBefore) << c.what;
    }
  }
}

TEST(Channel, FailureTable) {
  auto file = [](const char* path, std::string data = "x\r\n") {
    return [=](MemRun& r) { r.mem.addFile(path, data); };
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
      // The name is checked before the channel: a name that no open could
      // take is refused as such, even on an open channel, which stays open.
      {"bad name while open", file("/work/a"),
       [](TextChannel& c) {
         c.openInput("a");
         c.openInput("a*b");
       },
       64, M::Input},
      {"empty name while open", file("/work/a"),
       [](TextChannel& c) {
         c.openInput("a");
         c.openOutput("");
       },
       52, M::Input},
      {"no drive while open", file("/work/a"),
       [](TextChannel& c) {
         c.openInput("a");
         c.openInput("Q:\\x");
       },
       68, M::Input},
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
      {"directory for input", [](MemRun& r) { r.mem.addDirectory("/work/d"); },
       [](TextChannel& c) { c.openInput("d"); }, 75, M::Closed},
      {"directory for output", [](MemRun& r) { r.mem.addDirectory("/work/d"); },
       [](TextChannel& c) { c.openOutput("d"); }, 75, M::Closed},
      {"read-only for output",
       [](MemRun& r) {
         r.mem.addFile("/work/ro", "");
         r.mem.node("/work/ro").readOnly = true;
       },
       [](TextChannel& c) { c.openOutput("ro"); }, 75, M::Closed},
      {"no handle for input",
       [](MemRun& r) {
         r.mem.addFile("/work/a", "");
         r.mem.maxHandles = 0;
       },
       [](TextChannel& c) { c.openInput("a"); }, 53, M::Closed},
      {"no handle for output",
       [](MemRun& r) {
         r.mem.addFile("/work/a", "");
         r.mem.maxHandles = 0;
       },
       [](TextChannel& c) { c.openOutput("a"); }, 67, M::Closed},
      {"no storage",
       [](MemRun& r) {
         r.mem.addFile("/work/a", "");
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
      {"end test on keyboard", [](MemRun& r) { r.mem.addDevice("/dev/tty"); },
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
      {"disk full", [](MemRun& r) { r.mem.diskFree = 100; },
       [](TextChannel& c) {
         c.openOutput("o");
         for (int i = 0; i < 513; ++i) c.writeByte('x');
       },
       61, M::Closed},
      {"disk full at close", [](MemRun& r) { r.mem.diskFree = 10; },
       [](TextChannel& c) {
         c.openOutput("o");
         for (int i = 0; i < 20; ++i) c.writeByte('x');
         c.close();
       },
       61, M::Closed},
      {"device takes no byte",
       [](MemRun& r) {
         r.mem.addDevice("/work/dev");
         r.host.arm({HostCall::Write, "dev", 1, HostError::None, false, true});
       },
       [](TextChannel& c) {
         c.openOutput("dev");
         c.writeByte('x');
       },
       57, M::Closed},
  });
}

TEST(Channel, HostFailuresOfTransfers) {
  using C = HostCall;
  const struct {
    const char* what;
    HostCall call;  // the first such call on "f" fails
    HostError error;
    bool device;
    bool output;
    int status;
    bool closedAfter;
  } cases[] = {
      {"read on a disk file", C::Read, HostError::IoFailed, false, false, 75,
       false},
      {"read sharing violation", C::Read, HostError::SharingViolation, false,
       false, 70, false},
      {"read on a device", C::Read, HostError::IoFailed, true, false, 57,
       false},
      {"disk not ready on read", C::Read, HostError::NotReady, false, false, 71,
       false},
      {"unknown media on read", C::Read, HostError::UnknownMedia, false, false,
       72, false},
      {"device timeout on read", C::Read, HostError::NotReady, true, false, 24,
       false},
      {"out of paper on write", C::Write, HostError::OutOfPaper, true, true, 27,
       false},
      {"write fault on write", C::Write, HostError::WriteFault, true, true, 25,
       false},
      {"write-protected on cut", C::TruncateHere, HostError::WriteProtected,
       false, true, 70, true},
      {"write error at close", C::Write, HostError::IoFailed, false, true, 75,
       true},
      {"seek error at close", C::SeekEnd, HostError::IoFailed, false, true, 75,
       true},
      {"close error", C::Close, HostError::IoFailed, false, true, 75, true},
      {"device close error", C::Close, HostError::DeviceFailed, true, true, 57,
       true},
      {"not ready at open", C::OpenWrite, HostError::NotReady, false, true, 71,
       true},
      {"raw refused", C::SetRawMode, HostError::IoFailed, true, false, 57,
       true},
  };
  for (const auto& c : cases) {
    MemRun r;
    if (c.device) {
      r.mem.addDevice("/work/f", "abc\r\n");
    } else {
      r.mem.addFile("/work/f", "abc\r\n");
    }
    // An existing disk file is written into a new one that takes its place
    // at the close, and cut only where it is written in place (here: one
    // with a second link).
    const bool intoNewFile =
        c.output && !c.device &&
        (c.call == C::Write || c.call == C::SeekEnd || c.call == C::Close);
    if (c.call == C::TruncateHere) r.mem.node("/work/f").links = 2;
    r.host.arm({c.call, intoNewFile ? "f.brinmoss-new" : "f", 1, c.error});
    TextChannel& channel = r.run.channel;
    const int status = failureOf([&] {
      if (c.output) {
        channel.openOutput("f");
        channel.writeByte('x');
        channel.close();
      } else {
        channel.openInput("f");
        channel.readLine();
      }
    });
    EXPECT_EQ(status, c.status) << c.what;
    ASSERT_TRUE(r.host.fired()) << c.what;
    EXPECT_EQ(r.host.log()[*r.host.firedAt()].call, c.call) << c.what;
    EXPECT_EQ(channel.mode() == ChannelMode::Closed, c.closedAfter) << c.what;
    if (intoNewFile) {
      EXPECT_EQ(r.mem.file("/work/f"), "abc\r\n") << c.what;
      EXPECT_FALSE(r.mem.exists("/work/f.brinmoss-new")) << c.what;
    }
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
    MemRun r;
    r.host.arm({HostCall::CreateNew, "new.brinmoss-new", 1, c.error});
    EXPECT_EQ(failureOf([&] { r.run.channel.openOutput("new"); }), c.status)
        << hostErrorName(c.error);
    EXPECT_TRUE(r.host.fired());
  }
}

TEST(Channel, NamedDevices) {
  MemRun r;
  r.mem.addDevice("/dev/lp0");
  TextChannel& channel = r.run.channel;
  EXPECT_EQ(failureOf([&] { channel.openOutput("lpt1: bin "); }), -1);
  EXPECT_EQ(channel.lineEnd(), "\r\n");
  printItem(r.run, OutputTarget::Channel, "page", ItemEnd::Line);
  channel.close();
  EXPECT_EQ(r.mem.file("/dev/lp0"), "page\r\n");

  channel.openOutput("Scrn:");
  printItem(r.run, OutputTarget::Channel, "on screen", ItemEnd::Line);
  // The screen keeps the console's 80 columns: an item that does not fit
  // starts a new line (CR, shown on the console as CR LF).
  printItem(r.run, OutputTarget::Channel, std::string(70, 's'), ItemEnd::Join);
  printItem(r.run, OutputTarget::Channel, std::string(11, 't'), ItemEnd::Line);
  channel.close();
  channel.openOutput("CONS:");
  printItem(r.run, OutputTarget::Channel, "raw\n", ItemEnd::Line);
  channel.close();
  // What CONS: wrote ended the console's line: 80 columns fit again.
  printItem(r.run, OutputTarget::Console, std::string(80, 'u'), ItemEnd::Line);
  EXPECT_EQ(r.console(), "on screen\r\n" + std::string(70, 's') + "\r\n" +
                             std::string(11, 't') + "\r\nraw\n\r\n" +
                             std::string(80, 'u') + "\r\n");
}

// A named printer and a serial port pass every byte as written, 26 too:
// only a host device opened by a file name drops it.
TEST(Channel, NamedDevicesPassByte26) {
  for (const auto& [name, node] :
       {std::pair{"LPT1:", "/dev/lp0"}, std::pair{"LPT3:BIN", "/dev/lp2"},
        std::pair{"COM1:9600,N,8,1", "/dev/ttyS0"}}) {
    MemRun r;
    r.mem.addDevice(node);
    r.run.channel.openOutput(name);
    writeText(r.run.channel,
              "a\x1a"
              "b");
    r.run.channel.close();
    EXPECT_EQ(r.mem.file(node),
              "a\x1a"
              "b")
        << name;
  }
}

// Whatever backs a named device: a character device is switched to raw
// transfer, a regular file named in its place is cut at the open.
TEST(Channel, NamedDeviceAsItsBackingNeeds) {
  {
    MemRun r;
    r.mem.addDevice("/dev/lp0");
    r.run.channel.openOutput("LPT1:");
    r.run.channel.close();
    EXPECT_EQ(r.host.count(HostCall::SetRawMode, "/dev/lp0"), 1u);
    EXPECT_EQ(r.host.count(HostCall::TruncateHere, "/dev/lp0"), 0u);
  }
  MemRun r;
  r.mem.addFile("/work/printer.out", "a much longer page than the next");
  r.mem.environment["BRINMOSS_DEVICE_LPT1"] = "/work/printer.out";
  r.mem.environment["BRINMOSS_DEVICE_COM1"] = "/work/printer.out";
  TextChannel& channel = r.run.channel;
  channel.openOutput("LPT1:BIN");
  printItem(r.run, OutputTarget::Channel, "page", ItemEnd::Line);
  channel.close();
  EXPECT_EQ(r.mem.file("/work/printer.out"), "page\r\n");
  EXPECT_EQ(r.host.count(HostCall::SetRawMode, "/work/printer.out"), 0u);
  // Read, a file named as a device is left as it is.
  channel.openInput("COM1:");
  EXPECT_EQ(channel.readLine().bytes(), "page");
  channel.close();
  EXPECT_EQ(r.mem.file("/work/printer.out"), "page\r\n");
}

// A device override onto a regular file or a directory is a disk file
// whichever name reaches it: replaced whole, and refused with "Path/File
// access error" where a file could not be written. What is there is
// learned by the open itself: nothing is asked of the path before it.
TEST(Channel, DeviceOverrideOntoAFileIsADiskFile) {
  for (const char* name : {"LPT1", "PRN", "LPT1:", "LPT1:BIN"}) {
    SCOPED_TRACE(name);
    {
      MemRun fresh;
      fresh.mem.addFile("/work/printer.out", "old page");
      fresh.mem.environment["BRINMOSS_DEVICE_LPT1"] = "/work/printer.out";
      fresh.run.channel.openOutput(name);
      fresh.run.channel.write("new");
      EXPECT_EQ(fresh.mem.file("/work/printer.out"), "old page");
      fresh.run.channel.close();
      EXPECT_EQ(fresh.mem.file("/work/printer.out"), "new");
      EXPECT_EQ(fresh.host.count(HostCall::LockFile, "/work/printer.out"), 1u);
      EXPECT_EQ(fresh.host.count(HostCall::ReplaceFile, "/work/printer.out"),
                1u);
      // One open, and of the path only the check after the lock.
      EXPECT_EQ(fresh.host.count(HostCall::OpenDevice, "/work/printer.out"),
                1u);
      EXPECT_EQ(fresh.host.count(HostCall::OpenWrite, "/work/printer.out"), 0u);
      EXPECT_EQ(fresh.host.count(HostCall::PathFacts, "/work/printer.out"), 1u);
    }
    for (const char* target : {"/work/read-only.out", "/work/folder"}) {
      MemRun refused;
      refused.mem.addFile("/work/read-only.out", "kept");
      refused.mem.node("/work/read-only.out").readOnly = true;
      refused.mem.addDirectory("/work/folder");
      refused.mem.environment["BRINMOSS_DEVICE_LPT1"] = target;
      EXPECT_EQ(failureOf([&] { refused.run.channel.openOutput(name); }), 75)
          << target;
      EXPECT_EQ(refused.mem.file("/work/read-only.out"), "kept");
    }
  }
}

// Both serial ports, each with its settings after the colon: lines end
// with a CR alone, and the port is at its end while nothing waits in its
// queue.
TEST(Channel, SerialPorts) {
  const struct {
    Device port;
    const char* name;
  } ports[] = {{Device::Com1, "COM1:9600,N,8,1"},
               {Device::Com2, "COM2:1200,N,8,1"}};
  for (const auto& [port, name] : ports) {
    MemRun r;
    const std::string node = port == Device::Com1 ? "/dev/ttyS0" : "/dev/ttyS1";
    r.mem.addDevice(node, "AT\rOK\r\n");
    TextChannel& channel = r.run.channel;
    channel.openInput(name);
    EXPECT_EQ(channel.kind(), port) << name;
    EXPECT_EQ(channel.lineEnd(), "\r") << name;
    EXPECT_FALSE(channel.atEnd()) << name;
    EXPECT_EQ(channel.readLine().bytes(), "AT") << name;
    // A named device ends its line at the CR without looking further.
    EXPECT_EQ(channel.readLine().bytes(), "OK") << name;
    EXPECT_EQ(channel.readLine().bytes(), "\n") << name;
    EXPECT_TRUE(channel.atEnd()) << name;
    channel.close();
    channel.openOutput(name);
    printItem(r.run, OutputTarget::Channel, "ATZ", ItemEnd::Line);
    channel.close();
    EXPECT_EQ(r.mem.file(node), "ATZ\r") << name;
  }
}

TEST(Channel, NamedDeviceNamesNeedTheirColon) {
  MemRun r;
  r.run.channel.openOutput("SCRN");
  EXPECT_EQ(r.run.channel.kind(), Device::DiskFile);
  r.run.channel.close();
  r.run.channel.openOutput("SCRNX");
  EXPECT_EQ(r.run.channel.kind(), Device::DiskFile);
  r.run.channel.close();
  EXPECT_TRUE(r.mem.exists("/work/SCRN"));
}

// A disk file open for output is locked; a file that another run holds
// locked is "Permission denied", its handle closed and its bytes kept. An
// input file and a device are never locked.
TEST(Channel, OutputFileIsLockedAndAnotherRunsLockRefuses) {
  MemRun r;
  r.mem.addFile("/work/out", "old");
  r.mem.addFile("/work/in", "x\r\n");
  r.mem.addDevice("/work/dev");
  TextChannel& channel = r.run.channel;
  channel.openOutput("out");
  channel.close();
  channel.openInput("in");
  channel.close();
  channel.openOutput("dev");
  channel.close();
  EXPECT_EQ(r.host.count(HostCall::LockFile, "out"), 1u);
  EXPECT_EQ(r.host.count(HostCall::LockFile, "in"), 0u);
  EXPECT_EQ(r.host.count(HostCall::LockFile, "dev"), 0u);
  r.mem.addFile("/work/out", "old");
  r.mem.lockedElsewhere.insert("/work/out");
  EXPECT_EQ(failureOf([&] { channel.openOutput("out"); }), 70);
  EXPECT_EQ(r.mem.openHandles(), 0u);
  EXPECT_EQ(r.mem.file("/work/out"), "old");
  r.mem.lockedElsewhere.clear();
  channel.openOutput("out");  // the channel was left closed
  channel.close();
}

}  // namespace
}  // namespace brinmoss

namespace brinmoss {
namespace {

// An existing disk file is written into a new file beside it that takes its
// place at the close; where a new file would change more than the bytes, it
// is cut and written in place, as a missing one that the run creates is.
TEST(Channel, ExistingFileIsReplacedWholeUnlessItAsksForInPlace) {
  const struct {
    const char* what;
    void (*setUp)(MemHost&);
    bool whole;
  } cases[] = {
      {"a plain file", [](MemHost&) {}, true},
      {"a second hard link", [](MemHost& m) { m.node("/work/f").links = 2; },
       false},
      {"an owner the run cannot give",
       [](MemHost& m) { m.node("/work/f").foreignOwner = true; }, false},
      {"held open without delete sharing",
       [](MemHost& m) { m.node("/work/f").heldOpen = true; }, false},
      {"a directory where no file can be made",
       [](MemHost& m) { m.node("/work").readOnly = true; }, false},
      {"a leftover of a killed run",
       [](MemHost& m) { m.addFile("/work/f.brinmoss-new", "partial"); }, true},
  };
  for (const auto& c : cases) {
    MemRun r;
    r.mem.addFile("/work/f", "the old file, longer than the new");
    c.setUp(r.mem);
    TextChannel& channel = r.run.channel;
    channel.openOutput("f");
    channel.write("new");
    // Until the close the old bytes are all a reader finds (in place too,
    // while the bytes wait in the buffer).
    EXPECT_EQ(r.mem.file("/work/f"), "the old file, longer than the new")
        << c.what;
    channel.close();
    EXPECT_EQ(r.mem.file("/work/f"), "new") << c.what;
    EXPECT_FALSE(r.mem.exists("/work/f.brinmoss-new")) << c.what;
    EXPECT_EQ(r.host.count(HostCall::ReplaceFile, "f") == 1, c.whole) << c.what;
    EXPECT_EQ(r.host.count(HostCall::TruncateHere, "f") == 1, !c.whole)
        << c.what;
    EXPECT_EQ(r.mem.openHandles(), 0u) << c.what;
  }
}

// A failure anywhere in a file written whole leaves the old one as it was,
// and nothing beside it: a write refused, a full disk, the replacement
// refused, and a run that fails while the file is open (closeAll).
TEST(Channel, FailureLeavesTheOldFileWhole) {
  using C = HostCall;
  const struct {
    const char* what;
    HostCall call;
    const char* file;
    HostError error;
    bool shortWrite;
  } cases[] = {
      {"write refused", C::Write, "f.brinmoss-new", HostError::IoFailed, false},
      {"disk full", C::Write, "f.brinmoss-new", HostError::None, true},
      {"replacement refused", C::ReplaceFile, "f", HostError::AccessDenied,
       false},
      {"close of the new file", C::Close, "f.brinmoss-new", HostError::DiskFull,
       false},
  };
  for (const auto& c : cases) {
    MemRun r;
    r.mem.addFile("/work/f", "old");
    r.host.arm({c.call, c.file, 1, c.error, false, c.shortWrite});
    TextChannel& channel = r.run.channel;
    const int status = failureOf([&] {
      channel.openOutput("f");
      channel.write(std::string(1500, 'x'));
      channel.close();
    });
    EXPECT_NE(status, -1) << c.what;
    channel.closeAll();
    EXPECT_TRUE(r.host.fired()) << c.what;
    EXPECT_EQ(r.mem.file("/work/f"), "old") << c.what;
    EXPECT_FALSE(r.mem.exists("/work/f.brinmoss-new")) << c.what;
    EXPECT_EQ(r.mem.openHandles(), 0u) << c.what;
  }
  // The end of a failed run with the file open writes none of it.
  MemRun r;
  r.mem.addFile("/work/f", "old");
  r.run.channel.openOutput("f");
  r.run.channel.write("new bytes");
  r.run.channel.closeAll();
  EXPECT_EQ(r.mem.file("/work/f"), "old");
  EXPECT_FALSE(r.mem.exists("/work/f.brinmoss-new"));
  EXPECT_EQ(r.mem.openHandles(), 0u);
}

// A board that another run puts in place while this one waits for its
// lock is opened again and locked in its turn, and the handle on the old
// one is let go: the new board gets the run's bytes, and no handle stays
// open.
TEST(Channel, BoardReplacedDuringTheLockWaitIsOpenedAgain) {
  struct Replacing : ForwardingHost {
    explicit Replacing(MemHost& base) : ForwardingHost(base), mem(base) {}
    HostStatus lockFile(Handle handle) override {
      if (locks++ == 0) {
        mem.addFile("/work/theirs", "their board");
        if (!mem.replaceFile("/work/theirs", "/work/out").ok())
          return HostError::IoFailed;
      }
      return ForwardingHost::lockFile(handle);
    }
    MemHost& mem;
    int locks = 0;
  };
  MemHost mem;
  mem.addFile("/work/out", "old board");
  Replacing host(mem);
  TextStore store;
  Console console(host);
  TextChannel channel(host, store, console);
  EXPECT_EQ(failureOf([&] {
              channel.openOutput("out");
              writeText(channel, "ours");
              channel.close();
            }),
            -1);
  EXPECT_EQ(host.locks, 2);
  EXPECT_EQ(mem.node("/work/out").data, "ours");
  EXPECT_EQ(mem.openHandles(), 0u);
}

// A device that gave its end is not read again: a terminal would wait for
// a key, and the run asks again at every atEnd and read.
TEST(Channel, DeviceAtItsEndIsReadNoMore) {
  MemRun r;
  r.mem.addDevice("/work/in", "A\r\n");
  TextChannel& channel = r.run.channel;
  EXPECT_EQ(failureOf([&] {
              channel.openInput("in");
              while (!channel.atEnd()) channel.readLine();
              EXPECT_TRUE(channel.atEnd());
              channel.readLine();
            }),
            62);
  std::size_t ends = 0;
  for (const CallRecord& record : r.host.log())
    ends += record.call == HostCall::Read && record.done == 0;
  EXPECT_EQ(ends, 1u);
}

}  // namespace
}  // namespace brinmoss
