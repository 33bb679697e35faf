#include "board/boards.h"

#include <array>
#include <string>
#include <string_view>

#include "board/escape_sequences.h"
#include "board/score_number.h"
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
ClockReading writeBoard(Run& run, const Text& path, const Roster& roster,
                        const BoardStyle& style, Number& counter, Number total,
                        const BoardRows& rows) {
  const auto callSite = [&style](CallSite site = CallSite::here()) {
    site.copy = style.copy;
    return site;
  };
  const auto print = [&](PrintItem item, ItemEnd end,
                         CallSite site = CallSite::here()) {
    site.copy = style.copy;
    printItem(run, kBoard, item, end, site);
  };
  // A row of items, each its own call site.
  const auto row = [&](std::initializer_list<PrintItem> items,
                       CallSite site = CallSite::here()) {
    site.copy = style.copy;
    printLine(run, kBoard, items, ItemEnd::Line, site);
  };
  // A colour of the palette as an item; absent on the plain board.
  const auto colour = [&style](std::size_t index) {
    return style.palette != nullptr ? PrintItem(style.palette->colours[index])
                                    : PrintItem::absent();
  };

  run.channel.close(callSite());
  run.channel.openOutput(path.bytes(), callSite());
  RecordCounter count;
  counter = count.value();
  // Every call that can fail has a call site of its own, so that each
  // reports its own address: a line of its own, or an item of a row; a text
  // made for an item lives while that item is printed.
  if (style.palette != nullptr) {
    const Text escape = charText(run.store, kEscape, callSite());
    row({escape, kBoldSetting});
  }
  row({""});
  row({colour(kRed), kTitleRow});
  ClockReading now;
  {
    // "Updated: MM-DD-YYYY at HH:MM:SS", from one clock reading.
    now = readUpdateClock(run.host);
    if (style.palette != nullptr)
      print(style.palette->colours[kRed], ItemEnd::Join);
    print(kUpdatedWords, ItemEnd::Join);
    {
      const Text date = dateText(run.store, now, callSite());
      print(date, ItemEnd::Join);
    }
    print(kAtWords, ItemEnd::Join);
    {
      const Text time = timeText(run.store, now, callSite());
      print(time, ItemEnd::Line);
    }
  }
  row({""});
  row({colour(kGreen), kCreditRow});
  row({""});
  // The progress line and the player row: their colours and texts are the
  // board's, set once; the name and the score are set for each player; the
  // number is a view of the counter's item.
  enum : unsigned { kCount = 1 };
  PrintRow progress({PrintItem::scannedOnce(style.progress), count.item()},
                    {kCount}, ItemEnd::Line);
  enum : unsigned { kNumber = 2, kName = 4, kScore = 8 };
  PrintRow player({colour(kYellow), "#", count.item(), colour(kBlue), "",
                   colour(kYellow), kScoreWords, colour(kBlue), ""},
                  {kNumber, kName, kScore}, ItemEnd::Line, callSite());
  const CallSite slotSite = callSite();  // made once, for the loop
  // The name and the score as the plain board shows them without codes.
  const bool withoutCodes = style.palette == nullptr && rows.plainWithoutCodes;
  std::string shownName;
  std::string shownScore;
  while (differs(counter, total)) {
    // Both rows hold a view of the counter's item, set anew when it moves.
    if (count.addOne()) {
      progress.set(kCount, count.item());
      player.set(kNumber, count.item());
    }
    counter = count.value();
    progress.print(run, kConsole);
    const std::int16_t line = roundToInt(counter, slotSite);
    const RosterEntry& entry = roster.slot(slotOfLine(rows, line));
    if (withoutCodes) {
      // Copies beside the roster's texts, not texts of the run's store: a
      // board shaped so takes no more of it than one written as read.
      shownName = withoutEscapeSequences(entry.nameText.bytes());
      shownScore = withoutEscapeSequences(entry.scoreText.bytes());
      player.set(kName, shownName);
      player.set(kScore, shownScore);
    } else {
      player.set(kName, entry.nameText);
      player.set(kScore, entry.scoreText);
    }
    player.print(run, kBoard);
  }
  row({""});
  if (style.palette != nullptr)
    print(style.palette->colours[kGreen], ItemEnd::Join);
  print("Press <ENTER> to continue.", ItemEnd::Zone);
  const Text promptByte = charText(run.store, kPromptByte, callSite());
  print(promptByte, ItemEnd::Line);
  run.channel.close(callSite());
  return now;
}

}  // namespace

AnsiPalette buildPalette(Run& run) {
  AnsiPalette palette;
  for (std::size_t i = 0; i < kPaletteLiterals.size(); ++i) {
    const Text escape = charText(run.store, kEscape);
    palette.colours[i] =
        concatText(run.store, escape.bytes(), kPaletteLiterals[i]);
  }
  return palette;
}

Ranking boardRanking(const Roster& roster, const BoardRows& rows, Number total,
                     const ClockReading& updated) {
  Ranking ranking{updated, {}};
  const auto lines = static_cast<int>(total);
  ranking.players.reserve(static_cast<std::size_t>(lines));
  for (int line = 1; line <= lines; ++line) {
    const std::int16_t slot = slotOfLine(rows, static_cast<std::int16_t>(line));
    ranking.players.push_back({line, slot, &roster.slot(slot)});
  }
  return ranking;
}

std::vector<std::int16_t> slotsByScore(const Roster& roster,
                                       std::int16_t count) {
  std::vector<std::string_view> scores;
  scores.reserve(static_cast<std::size_t>(count));
  // An int counts past the last slot, 32767 itself.
  for (int k = 1; k <= count; ++k)
    scores.push_back(
        roster.slot(static_cast<std::int16_t>(k)).scoreText.bytes());
  std::vector<std::int16_t> slots;
  slots.reserve(scores.size());
  for (const std::size_t index : rankByScore(scores))
    slots.push_back(static_cast<std::int16_t>(index + 1));
  return slots;
}

ClockReading writeAnsiBoard(Run& run, const Text& path, const Roster& roster,
                            const AnsiPalette& palette, Number& counter,
                            Number total, const BoardRows& rows) {
  return writeBoard(run, path, roster, {0, &palette, "Writing ANSI User #:"},
                    counter, total, rows);
}

ClockReading writePlainBoard(Run& run, const Text& path, const Roster& roster,
                             Number& counter, Number total,
                             const BoardRows& rows) {
  return writeBoard(run, path, roster, {1, nullptr, "Writing ASCII User #:"},
                    counter, total, rows);
}

}  // namespace brinmoss
