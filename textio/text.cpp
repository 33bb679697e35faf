#include "textio/text.h"

#include <utility>

#include "textio/failure.h"

namespace brinmoss {

bool TextStore::take(std::size_t bytes) {
  if (!fits(bytes)) return false;
  used_ += bytes;
  return true;
}

Text::Text(TextStore& store, std::string bytes)
    : store_(&store), bytes_(std::move(bytes)) {}

Text::Text(Text&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    store_ = std::exchange(other.store_, nullptr);
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Text::~Text() { release(); }

void Text::release() {
  if (store_ != nullptr) store_->give(bytes_.size());
  store_ = nullptr;
  bytes_.clear();
}

Text makeText(TextStore& store, std::string bytes, CallSite site) {
  if (!store.take(bytes.size())) fail(failure::kOutOfStringSpace, site);
  return Text(store, std::move(bytes));
}

}  // namespace brinmoss
