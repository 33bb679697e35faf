#include "textio/print.h"

#include <gtest/gtest.h>

#include "tests/run_support.h"

namespace brinmoss {
namespace {

using test::MemRun;

// The bytes that one line of items gives on a disk file.
std::string onDisk(const std::vector<std::pair<std::string, ItemEnd>>& items) {
  MemRun r;
  r.run.channel.openOutput("out");
  for (const auto& [text, end] : items)
    printItem(r.run, OutputTarget::Channel, text, end);
  r.run.channel.close();
  return r.mem.file("/work/out");
}

TEST(PrintItem, ZonesOnADiskFile) {
  using E = ItemEnd;
  EXPECT_EQ(onDisk({{"", E::Line}}), "\r\n");
  EXPECT_EQ(onDisk({{"", E::Zone}}), std::string(14, ' '));
  EXPECT_EQ(onDisk({{std::string(13, 'a'), E::Zone}}),
            std::string(13, 'a') + " ");
  EXPECT_EQ(onDisk({{std::string(14, 'a'), E::Zone}}),
            std::string(14, 'a') + std::string(14, ' '));
  EXPECT_EQ(onDisk({{std::string(28, 'a'), E::Zone}}),
            std::string(28, 'a') + std::string(14, ' '));
  EXPECT_EQ(
      onDisk(
          {{"\x1b[32mPress <ENTER> to continue.", E::Zone}, {"\x01", E::Line}}),
      "\x1b[32mPress <ENTER> to continue." + std::string(12, ' ') + "\x01\r\n");
  EXPECT_EQ(
      onDisk({{"Press <ENTER> to continue.", E::Zone}, {"\x01", E::Line}}),
      "Press <ENTER> to continue.  \x01\r\n");
  // A zone in a line that a write-out cut counts from the line's start.
  const std::string before = std::string(500, 'a') + "\r\n";  // 502 bytes
  EXPECT_EQ(onDisk({{before, E::Join},
                    {"Press <ENTER> to continue.", E::Zone},
                    {"\x01", E::Line}}),
            before + "Press <ENTER> to continue.  \x01\r\n");
  // A CR inside an item restarts the count; an LF does not.
  EXPECT_EQ(onDisk({{"abc\rxy", E::Zone}}), "abc\rxy" + std::string(12, ' '));
  EXPECT_EQ(onDisk({{"abc\nxy", E::Zone}}), "abc\nxy" + std::string(9, ' '));
  // Lines on disk are never broken.
  const std::string name(500, 'n');
  EXPECT_EQ(onDisk({{"#", E::Join}, {" 1 ", E::Join}, {name, E::Line}}),
            "# 1 " + name + "\r\n");
}

// An item that does not fit the columns left on the console starts a new
// line; behind "Use ANSI: " (10 columns) 70 bytes fit and 71 do not.
TEST(PrintItem, ConsoleLineFitAtEightyColumns) {
  const struct {
    std::size_t length;
    const char* lineBreak;  // after "Use ANSI: "
  } cases[] = {{0, ""}, {1, ""}, {70, ""}, {71, "\r\n"}, {200, "\r\n"}};
  for (const auto& [length, lineBreak] : cases) {
    MemRun r;
    const std::string value(length, 'v');
    printItem(r.run, OutputTarget::Console, "Use ANSI: ", ItemEnd::Join);
    printItem(r.run, OutputTarget::Console, value, ItemEnd::Line);
    EXPECT_EQ(r.console(),
              "Use ANSI: " + std::string(lineBreak) + value + "\r\n")
        << length;
  }
}

TEST(PrintItem, ConsoleByteRule) {
  MemRun r;
  printItem(r.run, OutputTarget::Console, "a\rb\nc\x1b[1m\x01", ItemEnd::Line);
  EXPECT_EQ(r.console(), "a\r\nb\r\nc\x1b[1m\x01\r\n");
  // The column restarts after a CR or LF inside an item.
  MemRun fit;
  printItem(fit.run, OutputTarget::Console,
            std::string(60, 'a') + "\n" + std::string(60, 'b'), ItemEnd::Join);
  printItem(fit.run, OutputTarget::Console, std::string(20, 'c'),
            ItemEnd::Line);
  EXPECT_EQ(fit.console(), std::string(60, 'a') + "\r\n" +
                               std::string(60, 'b') + std::string(20, 'c') +
                               "\r\n");
}

// On the console a zone's spaces are written only while the column, the
// spaces and one more zone stay within 80: at 55 one space, from 56 the
// line ends instead.
TEST(PrintItem, ConsoleZoneEndsTheLineFromColumn56) {
  const struct {
    std::size_t column;
    int spaces;  // -1: the line ends instead
  } cases[] = {{0, 14},  {13, 1},  {40, 2},  {41, 1},  {42, 14},
               {43, 13}, {50, 6},  {54, 2},  {55, 1},  {56, -1},
               {57, -1}, {69, -1}, {70, -1}, {71, -1}, {79, -1}};
  for (const auto& [column, spaces] : cases) {
    MemRun r;
    printItem(r.run, OutputTarget::Console, std::string(column, 'c'),
              ItemEnd::Zone);
    printItem(r.run, OutputTarget::Console, "z", ItemEnd::Line);
    const std::string expected =
        spaces < 0
            ? std::string(column, 'c') + "\r\nz\r\n"
            : std::string(column, 'c') +
                  std::string(static_cast<std::size_t>(spaces), ' ') + "z\r\n";
    EXPECT_EQ(r.console(), expected) << column;
  }
}

TEST(PrintItem, NumberItemKeepsItsTrailingSpace) {
  MemRun r;
  printItem(r.run, OutputTarget::Console, "Processing User #:", ItemEnd::Join);
  printItem(r.run, OutputTarget::Console, " 1 ", ItemEnd::Line);
  EXPECT_EQ(r.console(), "Processing User #: 1 \r\n");  // 23 bytes
}

// A line printed by one call: its items joined, then its end; on the
// console an item that would pass column 80 starts a new line and CR and
// LF are written as CR LF; on a disk file the line is never broken. What
// was printed before the line counts toward the column.
TEST(PrintLine, ItemsOfOneLine) {
  using T = OutputTarget;
  const std::string l5(5, 'l');
  const std::string l70(70, 'l');
  const std::string l505(505, 'l');
  const std::string b71(71, 'b');
  const std::string a40(40, 'a');
  const std::string b40(40, 'b');
  const std::string n300(300, 'n');
  const std::string x600(600, 'x');
  const struct {
    T target;
    std::string before;  // printed first, joined to the line
    std::vector<std::string> items;
    std::string bytes;  // what the target received
  } cases[] = {
      {T::Console,
       "",
       {"Processing User #:", " 1 "},
       "Processing User #: 1 \r\n"},
      {T::Console,
       l70,
       {"Processing User #:", " 1 "},
       l70 + "\r\nProcessing User #: 1 \r\n"},
      // Behind 10 columns, 71 bytes do not fit; the absent item between
      // them is not printed at all.
      {T::Console, "", {"Use ANSI: ", b71}, "Use ANSI: \r\n" + b71 + "\r\n"},
      {T::Console, "", {a40, b40, "c"}, a40 + b40 + "\r\nc\r\n"},
      {T::Console, l5, {"a\rb", "c\nd"}, l5 + "a\r\nbc\r\nd\r\n"},
      {T::Console, "", {"", ""}, "\r\n"},
      {T::Console,
       "",
       {"#", " 2 ", n300, " with a score of ", "9"},
       "# 2 \r\n" + n300 + "\r\n with a score of 9\r\n"},
      {T::Console, l5, {x600}, l5 + "\r\n" + x600 + "\r\n"},
      {T::Channel,
       "",
       {"Processing User #:", " 1 "},
       "Processing User #: 1 \r\n"},
      {T::Channel, l70, {"Use ANSI: ", b71}, l70 + "Use ANSI: " + b71 + "\r\n"},
      {T::Channel, l5, {"a\rb", "c\nd"}, l5 + "a\rbc\nd\r\n"},
      {T::Channel, "", {"", ""}, "\r\n"},
      {T::Channel,
       l505,
       {"#", " 2 ", n300, " with a score of ", "9"},
       l505 + "# 2 " + n300 + " with a score of 9\r\n"},
      {T::Channel, l505, {x600}, l505 + x600 + "\r\n"},
  };
  for (const auto& c : cases) {
    MemRun r;
    r.run.channel.openOutput("out");
    printItem(r.run, c.target, c.before, ItemEnd::Join);
    const std::vector<PrintItem> items(c.items.begin(), c.items.end());
    switch (items.size()) {
      case 1:
        printLine(r.run, c.target, {items[0]}, ItemEnd::Line);
        break;
      case 2:
        printLine(r.run, c.target, {items[0], PrintItem::absent(), items[1]},
                  ItemEnd::Line);
        break;
      case 3:
        printLine(r.run, c.target, {items[0], items[1], items[2]},
                  ItemEnd::Line);
        break;
      default:
        printLine(r.run, c.target,
                  {items[0], items[1], items[2], items[3], items[4]},
                  ItemEnd::Line);
    }
    r.run.channel.close();
    const bool console = c.target == T::Console;
    EXPECT_EQ(console ? r.console() : r.mem.file("/work/out"), c.bytes)
        << (console ? "console" : "channel") << " after " << c.before.size()
        << ": " << c.items.front().substr(0, 20);
    EXPECT_EQ(console ? r.mem.file("/work/out") : r.console(), "");
  }
}

// A row joins its constant items into pieces, yet gives the bytes that
// printLine gives for the same items, and where a write-out falls inside a
// piece, the failing write reports the item whose byte found the buffer
// full, as printLine reports it. On the console a piece that would pass
// column 80 is broken where its items are.
TEST(PrintRow, AsPrintLineWhereverTheBufferFillsOrTheLineBreaks) {
  using T = OutputTarget;
  const auto items = [](const PrintItem& slot) {
    return std::vector<PrintItem>{"ab",   "cd", slot, "ef", PrintItem::absent(),
                                  "ghijk"};
  };
  const struct {
    T target;
    std::size_t before;  // bytes printed first, joined to the line
    bool failWrite;      // the first write-out of the disk file fails
  } cases[] = {{T::Channel, 0, false},   {T::Channel, 500, false},
               {T::Channel, 509, false}, {T::Channel, 511, false},
               {T::Channel, 512, false}, {T::Channel, 509, true},
               {T::Channel, 500, true},  {T::Channel, 498, true},
               {T::Console, 0, false},   {T::Console, 73, false},
               {T::Console, 76, false},  {T::Console, 79, false}};
  for (const auto& c : cases) {
    std::string bytes[2];
    unsigned item[2] = {99, 99};
    for (const bool row : {false, true}) {
      MemRun r;
      if (c.failWrite)
        r.host.arm(
            {HostCall::Write, "out.brinmoss-new", 1, HostError::DeviceFailed});
      r.run.channel.openOutput("out");
      printItem(r.run, c.target, std::string(c.before, 'x'), ItemEnd::Join);
      const std::vector<PrintItem> line = items(" 7 ");
      try {
        if (row) {
          PrintRow printed({"ab", "cd", "", "ef", PrintItem::absent(), "ghijk"},
                           {2}, ItemEnd::Line);
          printed.set(2, " 7 ");
          printed.print(r.run, c.target);
        } else {
          printLine(r.run, c.target, line, ItemEnd::Line);
        }
        r.run.channel.close();
      } catch (const Failure& failed) {
        item[row] = failed.site.item;
      }
      // A failed run makes no board.
      bytes[row] = c.target == T::Console      ? r.console()
                   : r.mem.exists("/work/out") ? r.mem.file("/work/out")
                                               : "";
    }
    EXPECT_EQ(bytes[1], bytes[0]) << c.before;
    EXPECT_EQ(item[1], item[0]) << c.before;
    if (c.failWrite) {
      EXPECT_NE(item[0], 99u) << c.before;
    }
  }
}

// A row printed again and again on the console, its slot set anew between
// prints to items that do and do not fit a line of their own, gives the
// bytes printLine gives for the same items each time: what the row found
// for one setting never holds for the next.
TEST(PrintRow, OnTheConsoleAfterEachSettingOfItsSlot) {
  const std::string wide(70, 'w');
  const std::string fits(62, 'f');
  // Items known to hold no line break, as a number item is, take the
  // whole-line way when they fit; the others never do.
  const auto known = [](std::string_view bytes) {
    return PrintItem::scannedOnce(bytes);
  };
  const std::vector<PrintItem> settings = {
      known(" 1 "), known(wide), known(" 2 "), known("a\rb"),
      known(" 3 "), "c\nd",      known(" 4 "), PrintItem::absent(),
      known(" 5 "), "",          known(fits),  known(" 6 "),
      " 7 ",        known(" 8 ")};
  std::string bytes[2];
  for (const bool row : {false, true}) {
    MemRun r;
    PrintRow printed({"Processing User #:", " 0 "}, {1}, ItemEnd::Line);
    for (const PrintItem& item : settings) {
      if (row) {
        printed.set(1, item);
        printed.print(r.run, OutputTarget::Console);
      } else {
        printLine(r.run, OutputTarget::Console, {"Processing User #:", item},
                  ItemEnd::Line);
      }
    }
    bytes[row] = r.console();
  }
  EXPECT_EQ(bytes[1], bytes[0]);
  EXPECT_NE(bytes[0].find("Processing User #:\r\n" + wide), std::string::npos);
}

TEST(ClearScreen, OnlyOnTheDisplay) {
  MemRun redirected;
  clearScreen(redirected.run);
  EXPECT_EQ(redirected.mem.events, (std::vector<std::string>{"break off"}));
  MemHost host;
  host.stdoutConsole = true;
  brinmoss::Run run(host);
  startRun(run);
  clearScreen(run);
  EXPECT_EQ(host.events.back(), "clear");
  EXPECT_EQ(host.console, "");
}

}  // namespace
}  // namespace brinmoss
