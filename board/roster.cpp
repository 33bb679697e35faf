#include "board/roster.h"

#include <new>
#include <stdexcept>

#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

void Roster::addBlock() {
  blocks_.push_back(std::make_unique<RosterEntry[]>(kBlock));
}

void Roster::outOfOrder() {
  throw std::out_of_range("roster slot out of order");
}

void Roster::notFilled() { throw std::out_of_range("roster slot not filled"); }

void readRoster(Run& run, const Text& rosterPath, Roster& roster,
                Number& counter) {
  TextChannel& channel = run.channel;
  channel.openInput(rosterPath.bytes());
  RecordCounter count;
  counter = count.value();
  enum : unsigned { kCount = 1 };
  PrintRow progress({"Processing User #:", count.item()}, {kCount},
                    ItemEnd::Line);
  // The loop's call sites, made once: each call reports its own.
  const CallSite atEndSite = CallSite::here();
  const CallSite slotSite = CallSite::here();
  const CallSite scoreSite = CallSite::here();
  const CallSite nameSite = CallSite::here();
  while (!channel.atEnd(atEndSite)) {
    // The row holds a view of the counter's item, set anew when it moves.
    if (count.addOne()) progress.set(kCount, count.item());
    counter = count.value();
    progress.print(run, OutputTarget::Console);
    RosterEntry* filled = nullptr;
    try {
      filled = &roster.fill(roundToInt(counter, slotSite));
    } catch (const std::bad_alloc&) {
      // The table cannot grow.
      fail(failure::kOutOfMemory, CallSite::here());
    }
    RosterEntry& entry = *filled;
    channel.readLine(entry.scoreText, scoreSite);
    channel.readLine(entry.nameText, nameSite);
  }
}

}  // namespace brinmoss
