#include "board/boards.h"

#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

constexpr int kEscape = 27;
constexpr int kPromptByte = 1;
constexpr OutputTarget kBoard = OutputTarget::Channel;
constexpr OutputTarget kConsole = OutputTarget::Console;

void emptyRow(Run& run) { printItem(run, kBoard, "", ItemEnd::Line); }

void progressLine(Run& run, std::string_view label, Number counter) {
  printItem(run, kConsole, label, ItemEnd::Join);
  printItem(run, kConsole, numberText(counter), ItemEnd::Line);
}

// "Updated: MM-DD-YYYY at HH:MM:SS", from one clock reading.
void updateRow(Run& run) {
  const ClockReading now = readUpdateClock(run);
  printItem(run, kBoard, "Updated: ", ItemEnd::Join);
  printItem(run, kBoard, dateText(run, now), ItemEnd::Join);
  printItem(run, kBoard, " at ", ItemEnd::Join);
  printItem(run, kBoard, timeText(run, now), ItemEnd::Line);
}

void promptRow(Run& run) {
  printItem(run, kBoard, "Press <ENTER> to continue.", ItemEnd::Zone);
  printItem(run, kBoard, charText(run, kPromptByte), ItemEnd::Line);
}

void openBoard(Run& run, const Text& path, Number& counter) {
  run.channel.close();
  run.channel.openOutput(path.bytes());
  counter = 0;
}

}  // namespace

AnsiPalette buildPalette(Run& run) {
  AnsiPalette palette;
  const std::array<std::string_view, 4> literals = {"[31m", "[34m", "[32m",
                                                    "[33m"};
  for (std::size_t i = 0; i < literals.size(); ++i) {
    palette.colours[i] =
        concatText(run, charText(run, kEscape).bytes(), literals[i]);
  }
  return palette;
}

void writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                    const AnsiPalette& palette, Number& counter, Number total) {
  const auto& [red, blue, green, yellow] = palette.colours;
  openBoard(run, path, counter);
  printItem(run, kBoard, charText(run, kEscape), ItemEnd::Join);
  printItem(run, kBoard, "[0;1m", ItemEnd::Line);
  emptyRow(run);
  printItem(run, kBoard, red, ItemEnd::Join);
  printItem(run, kBoard, "Tarnhold Scoreboard", ItemEnd::Line);
  printItem(run, kBoard, red, ItemEnd::Join);
  updateRow(run);
  emptyRow(run);
  printItem(run, kBoard, green, ItemEnd::Join);
  printItem(run, kBoard, "Scoreboard Generator by Dobrecht", ItemEnd::Line);
  emptyRow(run);
  while (differs(counter, total)) {
    counter = addOne(counter);
    progressLine(run, "Writing ANSI User #:", counter);
    const RosterEntry& entry =
        roster.entries[static_cast<std::size_t>(roundToInt(run, counter))];
    printItem(run, kBoard, yellow, ItemEnd::Join);
    printItem(run, kBoard, "#", ItemEnd::Join);
    printItem(run, kBoard, numberText(counter), ItemEnd::Join);
    printItem(run, kBoard, blue, ItemEnd::Join);
    printItem(run, kBoard, entry.nameText, ItemEnd::Join);
    printItem(run, kBoard, yellow, ItemEnd::Join);
    printItem(run, kBoard, " with a score of ", ItemEnd::Join);
    printItem(run, kBoard, blue, ItemEnd::Join);
    printItem(run, kBoard, entry.scoreText, ItemEnd::Line);
  }
  emptyRow(run);
  printItem(run, kBoard, green, ItemEnd::Join);
  promptRow(run);
  run.channel.close();
}

void writePlainBoard(Run& run, const Text& path, const Roster& roster,
                     Number& counter, Number total) {
  openBoard(run, path, counter);
  emptyRow(run);
  printItem(run, kBoard, "Tarnhold Scoreboard", ItemEnd::Line);
  updateRow(run);
  emptyRow(run);
  printItem(run, kBoard, "Scoreboard Generator by Dobrecht", ItemEnd::Line);
  emptyRow(run);
  while (differs(counter, total)) {
    counter = addOne(counter);
    progressLine(run, "Writing ASCII User #:", counter);
    const RosterEntry& entry =
        roster.entries[static_cast<std::size_t>(roundToInt(run, counter))];
    printItem(run, kBoard, "#", ItemEnd::Join);
    printItem(run, kBoard, numberText(counter), ItemEnd::Join);
    printItem(run, kBoard, entry.nameText, ItemEnd::Join);
    printItem(run, kBoard, " with a score of ", ItemEnd::Join);
    printItem(run, kBoard, entry.scoreText, ItemEnd::Line);
  }
  emptyRow(run);
  promptRow(run);
  run.channel.close();
}

}  // namespace brinmoss
