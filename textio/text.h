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
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/byte_scan.h"
#include "textio/call_site.h"

namespace brinmoss {

inline constexpr std::size_t kMaxTextLength = 32767;

class Text;
class TextStore;
inline Text makeText(TextStore& store, std::string_view bytes,
                     const CallSite& site);

// The store counts what the texts hold (take and give); where their bytes
// lie is its own business: in blocks it owns, placed one after another and
// never moved, so a text's bytes stay where they are for its whole life.
// The text placed last gives its memory back when it dies.
class TextStore {
 public:
  static constexpr std::size_t kCapacity = 60762;

  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  bool fits(std::size_t bytes) const { return used_ + bytes <= kCapacity; }
  // Takes `bytes` from the store; false (and nothing taken) when they do
  // not fit.
  bool take(std::size_t bytes) {
    if (!fits(bytes)) return false;
    used_ += bytes;
    return true;
  }
  void give(std::size_t bytes) { used_ -= bytes; }
  std::size_t used() const { return used_; }

 private:
  friend class Text;
  friend Text makeText(TextStore& store, std::string_view bytes,
                       const CallSite& site);
  // A copy of `bytes` in the store's blocks; "Out of memory" for `site`,
  // the room of `bytes` given back, when no block can be had for them.
  const char* place(std::string_view bytes, const CallSite& site) {
    if (bytes.empty()) return nullptr;
    if (static_cast<std::size_t>(end_ - top_) < bytes.size())
      addBlock(bytes.size(), site);
    char* placed = top_;
    // Most texts are short: copied in place, without a call.
    scan::copy(reinterpret_cast<unsigned char*>(placed),
               reinterpret_cast<const unsigned char*>(bytes.data()),
               bytes.size());
    top_ += bytes.size();
    return placed;
  }
  // A new block with room for `bytes` at least, where the next text goes.
  // Out of line: most texts fit the block in use.
  [[gnu::noinline]] void addBlock(std::size_t bytes, const CallSite& site);
  // The memory of the bytes at `data`, when they were placed last.
  void unplace(const char* data, std::size_t size) {
    if (data + size == top_) top_ -= size;
  }

  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* top_ = nullptr;
  char* end_ = nullptr;
};

// A text that the store accounts for. Only makeText makes one, so every
// Text's bytes are counted exactly once. Move-only: a second copy of a text
// would need room of its own. A default Text is the empty text.
class Text {
 public:
  Text() = default;
  Text(Text&& other) noexcept
      : store_(std::exchange(other.store_, nullptr)),
        data_(other.data_),
        size_(std::exchange(other.size_, 0)) {}
  // The text that was here gives its room back.
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      release();
      store_ = std::exchange(other.store_, nullptr);
      data_ = other.data_;
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { release(); }

  std::string_view bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  friend Text makeText(TextStore& store, std::string_view bytes,
                       const CallSite& site);
  // Adopts `size` bytes at `data`, placed in `store`, whose room has been
  // taken from it.
  Text(TextStore& store, const char* data, std::size_t size)
      : store_(&store), data_(data), size_(static_cast<std::uint32_t>(size)) {}
  void release() {
    if (store_ != nullptr) {
      store_->give(size_);
      store_->unplace(data_, size_);
    }
    store_ = nullptr;
    size_ = 0;
  }

  TextStore* store_ = nullptr;
  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// "Out of string space" for `site`.
[[noreturn, gnu::cold]] void failOutOfStringSpace(const CallSite& site);

// A new stored text holding a copy of `bytes`; "Out of string space" when
// it does not fit, "Out of memory" when the host has no block for it.
inline Text makeText(TextStore& store, std::string_view bytes,
                     const CallSite& site = CallSite::here()) {
  if (!store.take(bytes.size())) failOutOfStringSpace(site);
  return Text(store, store.place(bytes, site), bytes.size());
}

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_TEXT_H_
