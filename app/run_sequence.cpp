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

// Tells the options' fileStep that the run starts on the file `name`, or
// ("") is done with it.
void fileStep(const RunOptions& options, std::string_view name) {
  if (options.fileStep) options.fileStep(name);
}

int job(Run& run, const RunOptions& options) {
  clearScreen(run);
  consoleLine(run, "Brinmoss.EXE ver 2.0");
  consoleLine(run, "by Dobrecht, 1-13-91");
  consoleLine(run, " ");
  consoleLine(run, "Generates Scoreboard for Tarnhold.");
  consoleLine(run, " ");
  consoleLine(run, "Reading in Config File");
  fileStep(options, kConfigFileName);
  const BoardConfig config = readConfig(run);
  fileStep(options, {});
  printItem(run, OutputTarget::Console, "Use ANSI: ", ItemEnd::Join);
  printItem(run, OutputTarget::Console, config.useAnsi, ItemEnd::Line);
  consoleLine(run, " ");
  consoleLine(run, "Reading in Players");
  Roster roster;
  Number counter = 0;
  fileStep(options, config.rosterPath.bytes());
  readRoster(run, config.rosterPath, roster, counter);
  fileStep(options, {});
  const Number total = counter;
  const AnsiPalette palette = buildPalette(run);
  // The colour board is written on every run; useAnsi is only echoed.
  consoleLine(run, " ");
  consoleLine(run, "Deleting Old ANSI Scoreboard");
  // A run by root opens nothing for output while either board is a path
  // that another user can change.
  if (run.host.runByAdministrator()) {
    for (const Text* board : {&config.ansiBoardPath, &config.plainBoardPath}) {
      fileStep(options, board->bytes());
      run.channel.checkOutput(board->bytes());
    }
  }
  fileStep(options, config.ansiBoardPath.bytes());
  writeAnsiBoard(run, config.ansiBoardPath, roster, palette, counter, total);
  fileStep(options, {});
  consoleLine(run, " ");
  consoleLine(run, "Deleting ASCII Old Scoreboard");
  fileStep(options, config.plainBoardPath.bytes());
  writePlainBoard(run, config.plainBoardPath, roster, counter, total);
  fileStep(options, {});
  consoleLine(run, " ");
  consoleLine(run, "That's All Folks!");
  return endRun(run);
}

}  // namespace

int runBrinmoss(Host& host, const RunOptions& options) {
  Run run(host, {!options.noWait, options.reported});
  run.channel.watchResolved(options.resolved);
  return runProgram(run, [&](Run& r) { return job(r, options); });
}

}  // namespace brinmoss
