#include "board/boards.h"

#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

constexpr int kEscape = 27;
constexpr int kPromptByte = 1;
constexpr OutputTarget kBoard = OutputTarget::Channel;
constexpr OutputTarget kConsole = OutputTarget::Console;

// What tells the two boards apart. `copy` makes every call of the shared
// writer a call site of its own board.
struct BoardStyle {
  unsigned copy;
  const AnsiPalette* palette;  // none on the plain board
  std::string_view progress;
};

// Both boards: the same rows in the same order. The colour board has its
// first row and a colour before most items; the plain board has neither.
void writeBoard(Run& run, const Text& path, const Roster& roster,
                const BoardStyle& style, Number& counter, Number total) {
  const auto at = [&style](CallSite site = CallSite::here()) {
    site.copy = style.copy;
    return site;
  };
  const auto print = [&](PrintItem item, ItemEnd end,
                         CallSite site = CallSite::here()) {
    site.copy = style.copy;
    printItem(run, kBoard, item, end, site);
  };
  const auto colour = [&](std::size_t index, CallSite site = CallSite::here()) {
    site.copy = style.copy;
    if (style.palette != nullptr)
      printItem(run, kBoard, style.palette->colours[index], ItemEnd::Join,
                site);
  };
  enum : std::size_t { kRed, kBlue, kGreen, kYellow };

  run.channel.close(at());
  run.channel.openOutput(path.bytes(), at());
  counter = 0;
  if (style.palette != nullptr) {
    print(charText(run.store, kEscape, at()), ItemEnd::Join);
    print("[0;1m", ItemEnd::Line);
  }
  print("", ItemEnd::Line);
  colour(kRed);
  print("Tarnhold Scoreboard", ItemEnd::Line);
  colour(kRed);
  {
    // "Updated: MM-DD-YYYY at HH:MM:SS", from one clock reading.
    const ClockReading now = readUpdateClock(run.host);
    print("Updated: ", ItemEnd::Join);
    print(dateText(run.store, now, at()), ItemEnd::Join);
    print(" at ", ItemEnd::Join);
    print(timeText(run.store, now, at()), ItemEnd::Line);
  }
  print("", ItemEnd::Line);
  colour(kGreen);
  print("Scoreboard Generator by Dobrecht", ItemEnd::Line);
  print("", ItemEnd::Line);
  while (differs(counter, total)) {
    counter = addOne(counter);
    printItem(run, kConsole, style.progress, ItemEnd::Join);
    printItem(run, kConsole, numberText(counter), ItemEnd::Line);
    const RosterEntry& entry = roster.slot(roundToInt(counter, at()));
    colour(kYellow);
    print("#", ItemEnd::Join);
    print(numberText(counter), ItemEnd::Join);
    colour(kBlue);
    print(entry.nameText, ItemEnd::Join);
    colour(kYellow);
    print(" with a score of ", ItemEnd::Join);
    colour(kBlue);
    print(entry.scoreText, ItemEnd::Line);
  }
  print("", ItemEnd::Line);
  colour(kGreen);
  print("Press <ENTER> to continue.", ItemEnd::Zone);
  print(charText(run.store, kPromptByte, at()), ItemEnd::Line);
  run.channel.close(at());
}

}  // namespace

AnsiPalette buildPalette(Run& run) {
  AnsiPalette palette;
  const std::array<std::string_view, 4> literals = {"[31m", "[34m", "[32m",
                                                    "[33m"};
  for (std::size_t i = 0; i < literals.size(); ++i) {
    palette.colours[i] = concatText(
        run.store, charText(run.store, kEscape).bytes(), literals[i]);
  }
  return palette;
}

void writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                    const AnsiPalette& palette, Number& counter, Number total) {
  writeBoard(run, path, roster, {0, &palette, "Writing ANSI User #:"}, counter,
             total);
}

void writePlainBoard(Run& run, const Text& path, const Roster& roster,
                     Number& counter, Number total) {
  writeBoard(run, path, roster, {1, nullptr, "Writing ASCII User #:"}, counter,
             total);
}

}  // namespace brinmoss
