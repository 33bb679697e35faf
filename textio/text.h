// Texts: byte strings of 0 to 32767 bytes, any byte value, no encoding.
//
// Every text that the run keeps (configuration fields, roster fields,
// palette entries, the date and time of an update row, the one-byte texts)
// lives in one TextStore of 60,762 bytes, which also holds the 512-byte
// buffer of the open channel. A text that does not fit ends the run with
// "Out of string space"; a channel buffer that does not fit ends it with
// "Out of memory".
//
// What counts: the bytes of every live Text, the text being made, and the
// channel buffer while a file is open. What does not count: literals of
// the program's code, number items (they are printed, never stored), and
// the intermediate copies of a line while the channel gathers it. A line
// being read is counted at its length so far each time it grows by a
// 255-byte piece, and once whole: a line fits when it fits on its own.
// Texts give their room back the moment they die, so the store never needs
// a separate reclaiming pass.
#ifndef BRINMOSS_TEXTIO_TEXT_H_
#define BRINMOSS_TEXTIO_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/call_site.h"

namespace brinmoss {

inline constexpr std::size_t kMaxTextLength = 32767;

class TextStore {
 public:
  static constexpr std::size_t kCapacity = 60762;

  bool fits(std::size_t bytes) const { return used_ + bytes <= kCapacity; }
  // Takes `bytes` from the store; false (and nothing taken) when they do
  // not fit.
  bool take(std::size_t bytes);
  void give(std::size_t bytes) { used_ -= bytes; }
  std::size_t used() const { return used_; }

 private:
  std::size_t used_ = 0;
};

// A text that the store accounts for. Only makeText makes one, so every
// Text's bytes are counted exactly once. Move-only: a second copy of a text
// would need room of its own. A default Text is the empty text.
class Text {
 public:
  Text() = default;
  Text(Text&& other) noexcept;
  // The text that was here gives its room back.
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  friend Text makeText(TextStore& store, std::string bytes, CallSite site);
  // Adopts `bytes`, whose room has been taken from `store`.
  Text(TextStore& store, std::string bytes);
  void release();

  TextStore* store_ = nullptr;
  std::string bytes_;
};

// A new stored text; "Out of string space" when it does not fit.
Text makeText(TextStore& store, std::string bytes,
              CallSite site = CallSite::here());

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_TEXT_H_
