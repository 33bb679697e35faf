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

namespace {

// Both boards: the same rows in the same order. The colour board has its
// first row and a colour before most items; the plain board has neither.
void writeBoard(Run& run, const Text& path, const Roster& roster,
                const AnsiPalette* palette, std::string_view progress,
                Number& counter, Number total) {
  auto colour = [&](std::size_t index, CallSite site = CallSite::here()) {
    if (palette != nullptr) {
      printItem(run, kBoard, palette->colours[index], ItemEnd::Join, site);
    }
  };
  enum : std::size_t { kRed, kBlue, kGreen, kYellow };

  openBoard(run, path, counter);
  if (palette != nullptr) {
    printItem(run, kBoard, charText(run, kEscape), ItemEnd::Join);
    printItem(run, kBoard, "[0;1m", ItemEnd::Line);
  }
  emptyRow(run);
  colour(kRed);
  printItem(run, kBoard, "Tarnhold Scoreboard", ItemEnd::Line);
  colour(kRed);
  updateRow(run);
  emptyRow(run);
  colour(kGreen);
  printItem(run, kBoard, "Scoreboard Generator by Dobrecht", ItemEnd::Line);
  emptyRow(run);
  while (differs(counter, total)) {
    counter = addOne(counter);
    progressLine(run, progress, counter);
    const RosterEntry& entry =
        roster.entries[static_cast<std::size_t>(roundToInt(run, counter))];
    colour(kYellow);
    printItem(run, kBoard, "#", ItemEnd::Join);
    printItem(run, kBoard, numberText(counter), ItemEnd::Join);
    colour(kBlue);
    printItem(run, kBoard, entry.nameText, ItemEnd::Join);
    colour(kYellow);
    printItem(run, kBoard, " with a score of ", ItemEnd::Join);
    colour(kBlue);
    printItem(run, kBoard, entry.scoreText, ItemEnd::Line);
  }
  emptyRow(run);
  colour(kGreen);
  promptRow(run);
  run.channel.close();
}

}  // namespace

void writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                    const AnsiPalette& palette, Number& counter, Number total) {
  writeBoard(run, path, roster, &palette, "Writing ANSI User #:", counter,
             total);
}

void writePlainBoard(Run& run, const Text& path, const Roster& roster,
                     Number& counter, Number total) {
  writeBoard(run, path, roster, nullptr, "Writing ASCII User #:", counter,
             total);
}

}  // namespace brinmoss
