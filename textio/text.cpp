#include "textio/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "textio/byte_scan.h"
#include "textio/failure.h"

namespace brinmoss {

namespace {

// The size of a block of the store's memory; a text longer than that gets
// a block of its own size.
constexpr std::size_t kBlock = 16384;

}  // namespace

void TextStore::addBlock(std::size_t bytes, const CallSite& site) {
  const std::size_t size = std::max(kBlock, bytes);
  try {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  } catch (const std::bad_alloc&) {
    // The room was counted but no block could be had for it.
    give(bytes);
    fail(failure::kOutOfMemory, site);
  }
  top_ = blocks_.back().get();
  end_ = top_ + size;
}

[[gnu::always_inline]] inline const char* TextStore::place(
    std::string_view bytes, const CallSite& site) {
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

Text makeText(TextStore& store, std::string_view bytes, const CallSite& site) {
  if (!store.take(bytes.size())) fail(failure::kOutOfStringSpace, site);
  return Text(store, store.place(bytes, site), bytes.size());
}

}  // namespace brinmoss
