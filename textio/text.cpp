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

void failOutOfStringSpace(const CallSite& site) {
  fail(failure::kOutOfStringSpace, site);
}

}  // namespace brinmoss
