#include "board/roster.h"

#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

RosterEntry& Roster::slot(std::int16_t number) {
  const auto index = static_cast<std::size_t>(number < 1 ? 0 : number);
  if (entries.size() <= index) entries.resize(index + 1);
  return entries[index];
}

void readRoster(Run& run, const Text& rosterPath, Roster& roster,
                Number& counter) {
  TextChannel& channel = run.channel;
  channel.openInput(rosterPath.bytes());
  counter = 0;
  while (!channel.atEnd()) {
    counter = addOne(counter);
    printItem(run, OutputTarget::Console, "Processing User #:", ItemEnd::Join);
    printItem(run, OutputTarget::Console, numberText(counter), ItemEnd::Line);
    RosterEntry& entry = roster.slot(roundToInt(run, counter));
    entry.scoreText = channel.readLine();
    entry.nameText = channel.readLine();
  }
}

}  // namespace brinmoss
