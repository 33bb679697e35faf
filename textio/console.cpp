/*
 * Gathers console output in one growable buffer and hands it to the host, counting the output
 * column on the way. The writing methods append through put, which calls grow when room runs out;
 * flush passes the bytes on and keeps the storage for later lines.
 */
#include "textio/console.h"

#include <cstring>

#include "textio/byte_scan.h"

namespace brinmoss {

namespace {

// The first CR or LF in `bytes`, or its size.
std::size_t lineBreakIn(std::string_view bytes) {
  return scan::findEither(reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), '\r', '\n');
}

}  // namespace

// The line's storage is had with its first byte, inside the run.
Console::Console(Host& host) : host_(host) {}

void Console::grow(std::size_t size) {
  // Doubling from 512 gives a first request for 1300 bytes a capacity of 2048.
  std::size_t capacity = capacity_ == 0 ? 512 : capacity_;
  while (capacity < size) capacity *= 2;
  auto line = std::make_unique<unsigned char[]>(capacity);
  if (size_ != 0) std::memcpy(line.get(), line_.get(), size_);
  line_ = std::move(line);
  capacity_ = capacity;
}

bool Console::holdsLineBreak(std::string_view bytes) {
  return lineBreakIn(bytes) != bytes.size();
}

void Console::flush() {
  if (size_ == 0) return;
  host_.writeConsole(
      std::string_view(reinterpret_cast<const char*>(line_.get()), size_));
  size_ = 0;
}

void Console::write(std::string_view bytes) {
  bool endsLine = false;
  while (!bytes.empty()) {
    // Each CR or LF is a break by itself, so "a\r\n" goes out as "a" and two CR LF pairs.
    const std::size_t run = lineBreakIn(bytes);
    put(bytes.substr(0, run));
    outputColumn_ += static_cast<int>(run);
    endsLine = run < bytes.size();
    if (!endsLine) break;
    put("\r\n");
    outputColumn_ = 0;
    bytes.remove_prefix(run + 1);
  }
  if (endsLine) flush();
}

void Console::writeRaw(std::string_view bytes) {
  put(bytes);
  // For "ab\ncd" last is 2, and the column becomes 5 - 2 - 1 = 2.
  const std::size_t last = bytes.find_last_of("\r\n");
  if (last == std::string_view::npos) {
    outputColumn_ += static_cast<int>(bytes.size());
  } else {
    outputColumn_ = static_cast<int>(bytes.size() - last - 1);
  }
  if (!bytes.empty() && bytes.back() == '\n') flush();
}

void Console::lineEnd() {
  put("\r\n");
  outputColumn_ = 0;
  flush();
}

void Console::clearScreen(bool outputIsDisplay) {
  if (!outputIsDisplay) return;
  // Waiting text goes out first, or it would appear on the cleared display.
  flush();
  host_.clearScreen();
  outputColumn_ = 0;
}

}  // namespace brinmoss
