#include "board/roster.h"

#include <stdexcept>

#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

RosterEntry& Roster::fill(std::int16_t number) {
  const auto index = static_cast<std::size_t>(number) - 1;
  if (number < 1 || index > entries_.size())
    throw std::out_of_range("roster slot out of order");
  if (index == entries_.size()) entries_.emplace_back();
  return entries_[index];
}

const RosterEntry& Roster::slot(std::int16_t number) const {
  if (number < 1) throw std::out_of_range("roster slot below 1");
  return entries_.at(static_cast<std::size_t>(number) - 1);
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
    RosterEntry& entry = roster.fill(roundToInt(counter));
    entry.scoreText = channel.readLine();
    entry.nameText = channel.readLine();
  }
}

}  // namespace brinmoss
