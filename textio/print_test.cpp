#include "textio/print.h"

#include <gtest/gtest.h>

#include "tests/support.h"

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

TEST(PrintItem, ConsoleZonesRespectTheWidth) {
  MemRun r;
  printItem(r.run, OutputTarget::Console, std::string(13, 'a'), ItemEnd::Zone);
  printItem(r.run, OutputTarget::Console, "", ItemEnd::Line);
  // At 50, 6 spaces reach 56 with a zone still to spare; at 70 the next
  // zone leaves no room, so the line ends instead.
  printItem(r.run, OutputTarget::Console, std::string(50, 'b'), ItemEnd::Zone);
  printItem(r.run, OutputTarget::Console, "", ItemEnd::Line);
  printItem(r.run, OutputTarget::Console, std::string(70, 'c'), ItemEnd::Zone);
  printItem(r.run, OutputTarget::Console, "d", ItemEnd::Line);
  EXPECT_EQ(r.console(), std::string(13, 'a') + " \r\n" + std::string(50, 'b') +
                             "      \r\n" + std::string(70, 'c') + "\r\nd\r\n");
}

// On the console a zone's spaces are written only while the column, the
// spaces and one more zone stay within 80: at 55 one space, from 56 the
// line ends instead.
TEST(PrintItem, ConsoleZoneEndsTheLineFromColumn56) {
  const struct {
    std::size_t column;
    int spaces;  // -1: the line ends instead
  } cases[] = {{40, 2},  {41, 1},  {42, 14}, {43, 13}, {54, 2},  {55, 1},
               {56, -1}, {57, -1}, {69, -1}, {70, -1}, {71, -1}, {79, -1}};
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

// A line printed by one call is exactly the line that one printItem per
// item prints, on the console and on a disk file, whether it fits or not.
TEST(PrintLine, IsPrintItemItemByItem) {
  const std::string longName(300, 'n');
  const std::vector<std::vector<std::string>> lines = {
      {"Processing User #:", " 1 "},
      {"Use ANSI: ", std::string(71, 'b')},  // does not fit 80 columns
      {std::string(40, 'a'), std::string(40, 'b'), "c"},
      {"a\rb", "c\nd"},  // line breaks inside items
      {"", ""},
      {"#", " 2 ", longName, " with a score of ", "9"},
      {std::string(600, 'x')},  // more than a buffer's worth
  };
  for (const OutputTarget target :
       {OutputTarget::Console, OutputTarget::Channel}) {
    for (std::size_t before : {0u, 5u, 70u, 505u}) {
      for (const auto& line : lines) {
        std::string printed[2];
        for (const bool whole : {true, false}) {
          MemRun r;
          r.run.channel.openOutput("out");
          const std::string lead(before, 'l');
          printItem(r.run, target, lead, ItemEnd::Join);
          if (whole) {
            std::vector<PrintItem> items(line.begin(), line.end());
            switch (items.size()) {
              case 1:
                printLine(r.run, target, {items[0]}, ItemEnd::Line);
                break;
              case 2:
                printLine(r.run, target,
                          {items[0], PrintItem::absent(), items[1]},
                          ItemEnd::Line);
                break;
              case 3:
                printLine(r.run, target, {items[0], items[1], items[2]},
                          ItemEnd::Line);
                break;
              default:
                printLine(r.run, target,
                          {items[0], items[1], items[2], items[3], items[4]},
                          ItemEnd::Line);
            }
          } else {
            for (std::size_t i = 0; i < line.size(); ++i) {
              printItem(r.run, target, line[i],
                        i + 1 == line.size() ? ItemEnd::Line : ItemEnd::Join);
            }
          }
          r.run.channel.close();
          printed[whole] = r.console() + "|" + r.mem.file("/work/out");
        }
        EXPECT_EQ(printed[true], printed[false])
            << (target == OutputTarget::Console ? "console" : "channel")
            << " after " << before << ": " << line.front().substr(0, 20);
      }
    }
  }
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
