#include "textio/console.h"

namespace brinmoss {

namespace {

// The first CR or LF in `bytes`, or its size.
std::size_t lineBreakIn(std::string_view bytes) {
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at != end && *at != '\r' && *at != '\n') ++at;
  return static_cast<std::size_t>(at - bytes.data());
}

}  // namespace

Console::Console(Host& host) : host_(host) { pending_.reserve(256); }

void Console::flush() {
  if (pending_.empty()) return;
  host_.writeConsole(pending_);
  pending_.clear();
}

void Console::write(std::string_view bytes) {
  bool endsLine = false;
  while (!bytes.empty()) {
    const std::size_t run = lineBreakIn(bytes);
    pending_.append(bytes.data(), run);
    column_ += static_cast<int>(run);
    endsLine = run < bytes.size();
    if (!endsLine) break;
    pending_ += "\r\n";
    column_ = 0;
    bytes.remove_prefix(run + 1);
  }
  if (endsLine) flush();
}

void Console::writeRaw(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t last = bytes.find_last_of("\r\n");
  if (last == std::string_view::npos) {
    column_ += static_cast<int>(bytes.size());
  } else {
    column_ = static_cast<int>(bytes.size() - last - 1);
  }
  if (!bytes.empty() && bytes.back() == '\n') flush();
}

void Console::lineEnd() {
  pending_ += "\r\n";
  column_ = 0;
  flush();
}

void Console::clearScreen(bool outputIsDisplay) {
  if (!outputIsDisplay) return;
  flush();
  host_.clearScreen();
  column_ = 0;
}

}  // namespace brinmoss
