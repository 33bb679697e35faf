// The player roster: two-line records (score, then name) in file order.
#ifndef BRINMOSS_BOARD_ROSTER_H_
#define BRINMOSS_BOARD_ROSTER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

struct Run;

struct RosterEntry {
  Text scoreText;
  Text nameText;
};

// Slots numbered from 1. The table grows with the roster, so every record
// is kept; slot numbers are 16-bit, which caps a roster at 32,767 records.
// It grows by blocks of slots and never moves a slot once made.
class Roster {
 public:
  // The slot `number`: one already filled, or the next one, made empty.
  // Inline: the next slot inside the last block is the common case.
  RosterEntry& fill(std::int16_t number) {
    const auto index = static_cast<std::size_t>(number) - 1;
    if (number < 1 || index > size_) outOfOrder();
    if (index == size_) {
      if (index % kBlock == 0) addBlock();
      ++size_;
    }
    return blocks_[index / kBlock][index % kBlock];
  }
  // A slot that has been filled; std::out_of_range for any other number.
  const RosterEntry& slot(std::int16_t number) const {
    const auto index = static_cast<std::size_t>(number) - 1;
    if (number < 1 || index >= size_) notFilled();
    return blocks_[index / kBlock][index % kBlock];
  }

 private:
  static constexpr std::size_t kBlock = 256;
  // Makes the next block of slots; out of line, as one fill in kBlock needs
  // it.
  [[gnu::noinline]] void addBlock();
  [[noreturn]] static void notFilled();
  [[noreturn]] static void outOfOrder();
  std::vector<std::unique_ptr<RosterEntry[]>> blocks_;
  std::size_t size_ = 0;
};

// Opens `rosterPath` and reads records while the roster is not at its
// end, printing one progress line per record. `counter` ends at the number
// of records. The roster stays open on the channel.
void readRoster(Run& run, const Text& rosterPath, Roster& roster,
                Number& counter);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_ROSTER_H_
