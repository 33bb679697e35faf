#include "app/run_sequence.h"

#include "board/boards.h"
#include "board/config.h"
#include "board/roster.h"
#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

void consoleLine(Run& run, std::string_view text) {
  printItem(run, OutputTarget::Console, text, ItemEnd::Line);
}

int job(Run& run) {
  clearScreen(run);
  consoleLine(run, "Brinmoss.EXE ver 2.0");
  consoleLine(run, "by Dobrecht, 1-13-91");
  consoleLine(run, " ");
  consoleLine(run, "Generates Scoreboard for Tarnhold.");
  consoleLine(run, " ");
  consoleLine(run, "Reading in Config File");
  const BoardConfig config = readConfig(run);
  printItem(run, OutputTarget::Console, "Use ANSI: ", ItemEnd::Join);
  printItem(run, OutputTarget::Console, config.useAnsi, ItemEnd::Line);
  consoleLine(run, " ");
  consoleLine(run, "Reading in Players");
  Roster roster;
  Number counter = 0;
  readRoster(run, config.rosterPath, roster, counter);
  const Number total = counter;
  const AnsiPalette palette = buildPalette(run);
  // The colour board is written on every run; useAnsi is only echoed.
  consoleLine(run, " ");
  consoleLine(run, "Deleting Old ANSI Scoreboard");
  writeAnsiBoard(run, config.ansiBoardPath, roster, palette, counter, total);
  consoleLine(run, " ");
  consoleLine(run, "Deleting ASCII Old Scoreboard");
  writePlainBoard(run, config.plainBoardPath, roster, counter, total);
  consoleLine(run, " ");
  consoleLine(run, "That's All Folks!");
  return endRun(run);
}

}  // namespace

int runBrinmoss(Host& host, const RunOptions& options) {
  Run run(host, {!options.noWait, options.reported});
  return runProgram(run, job);
}

}  // namespace brinmoss
