#include "app/run_sequence.h"

#include "board/boards.h"
#include "board/config.h"
#include "board/ranking_rows.h"
#include "board/roster.h"
#include "board/web_files.h"
#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

void consoleLine(Run& run, std::string_view text) {
  printItem(run, OutputTarget::Console, text, ItemEnd::Line);
}

// Tells the options' fileStep that the run starts on the file `name`,
// named by line `configLine` of the configuration, or ("") is done with it.
void fileStep(const RunOptions& options, std::string_view name,
              std::size_t configLine = 0) {
  if (options.fileStep) options.fileStep(name, configLine);
}

int job(Run& run, const RunOptions& options) {
  clearScreen(run);
  consoleLine(run, "Brinmoss.EXE ver 2.0");
  consoleLine(run, "by Dobrecht, 1-13-91");
  consoleLine(run, " ");
  consoleLine(run, "Generates Scoreboard for Tarnhold.");
  consoleLine(run, " ");
  consoleLine(run, "Reading in Config File");
  // The host path of --config, made from the argument as it was typed; its
  // lines name every file the run writes, as those of Brinmoss.CFG do.
  const std::string configPath =
      options.configFile.empty() ? std::string()
                                 : run.host.argumentPath(options.configFile);
  fileStep(options, configName(options));
  const BoardConfig config = readConfig(run, configPath);
  fileStep(options, {});
  printItem(run, OutputTarget::Console, "Use ANSI: ", ItemEnd::Join);
  printItem(run, OutputTarget::Console, config.useAnsi, ItemEnd::Line);
  consoleLine(run, " ");
  consoleLine(run, "Reading in Players");
  Roster roster;
  Number counter = 0;
  fileStep(options, config.rosterPath.bytes(), 1);
  readRoster(run, config.rosterPath, roster, counter);
  fileStep(options, {});
  // The boards carry the first `top` players, after they are ranked.
  const Number total =
      options.top > 0 && static_cast<Number>(options.top) < counter
          ? static_cast<Number>(options.top)
          : counter;
  BoardRows rows;
  rows.plainWithoutCodes = options.plainWithoutCodes;
  if (options.sortByScore)
    rows.slots = slotsByScore(roster, roundToInt(counter, CallSite::here()));
  const AnsiPalette palette = buildPalette(run);
  // The colour board is written on every run; useAnsi is only echoed.
  consoleLine(run, " ");
  consoleLine(run, "Deleting Old ANSI Scoreboard");
  // A run by root opens nothing for output while a board, the page or the
  // data is a path that another user can change.
  if (run.host.runByAdministrator()) {
    std::size_t line = 2;
    for (const Text* board : {&config.ansiBoardPath, &config.plainBoardPath}) {
      fileStep(options, board->bytes(), line++);
      run.channel.checkOutput(board->bytes());
    }
    for (const std::string_view file :
         {options.webPagePath, options.rankingDataPath}) {
      if (file.empty()) continue;
      fileStep(options, file);
      run.channel.checkOutput(run.host.argumentPath(file), CallSite::here(),
                              NameRules::Host);
    }
  }
  fileStep(options, config.ansiBoardPath.bytes(), 2);
  writeAnsiBoard(run, config.ansiBoardPath, roster, palette, counter, total,
                 rows);
  fileStep(options, {});
  consoleLine(run, " ");
  consoleLine(run, "Deleting ASCII Old Scoreboard");
  fileStep(options, config.plainBoardPath.bytes(), 3);
  const ClockReading updated =
      writePlainBoard(run, config.plainBoardPath, roster, counter, total, rows);
  fileStep(options, {});
  if (!options.webPagePath.empty() || !options.rankingDataPath.empty()) {
    const Ranking ranking = boardRanking(roster, rows, total, updated);
    // Each a step of its own, as a board's.
    const auto publish =
        [&](std::string_view path, std::string_view words,
            void (*write)(Run&, std::string_view, const Ranking&)) {
          if (path.empty()) return;
          consoleLine(run, " ");
          consoleLine(run, words);
          fileStep(options, path);
          // The host path, made from the argument as it was typed.
          write(run, run.host.argumentPath(path), ranking);
          fileStep(options, {});
        };
    publish(options.webPagePath, "Writing HTML Scoreboard", writeWebPage);
    publish(options.rankingDataPath, "Writing JSON Scoreboard",
            writeRankingData);
  }
  consoleLine(run, " ");
  consoleLine(run, "That's All Folks!");
  return endRun(run);
}

}  // namespace

std::string_view configName(const RunOptions& options) {
  return options.configFile.empty() ? kConfigFileName : options.configFile;
}

int runBrinmoss(Host& host, const RunOptions& options) {
  Run run(host, {!options.noWait, options.reported});
  run.channel.watchResolved(options.resolved);
  return runProgram(run, [&](Run& r) { return job(r, options); });
}

}  // namespace brinmoss
