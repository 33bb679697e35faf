// Reading from the channel: bytes, lines and the end-of-file test.
#include <algorithm>
#include <utility>

#include "textio/byte_scan.h"
#include "textio/channel.h"
#include "textio/failure.h"

namespace brinmoss {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

}  // namespace

// A byte that waits in a disk file's buffer is had here; anything else
// (a device's byte, a block to read) by readByteSlowly.
[[gnu::always_inline]] inline int TextChannel::readByte() {
  if (heldByte_ < 0 && moreData_ && onDisk() && bufferPos_ != bufferFill_)
      [[likely]] {
    const std::uint8_t byte = buffer_[bufferPos_];
    if (byte != kCtrlZ) [[likely]] {
      ++bufferPos_;
      return byte;
    }
  }
  return readByteSlowly();
}

int TextChannel::readByteSlowly() {
  if (heldByte_ >= 0) return std::exchange(heldByte_, -1);
  if (!moreData_) return -1;
  if (!onDisk()) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    if (const HostStatus status = host_.read(handle_, &byte, 1, &got);
        !status.ok()) {
      failTransfer(status, false);
    }
    if (got == 0) {
      moreData_ = false;
      return -1;
    }
    return byte;
  }
  if (bufferPos_ == bufferFill_) {
    std::size_t got = 0;
    if (const HostStatus status =
            host_.read(handle_, buffer_.get(), kChannelBufferSize, &got);
        !status.ok()) {
      failTransfer(status, false);
    }
    if (got == 0) {
      moreData_ = false;
      return -1;
    }
    bufferFill_ = static_cast<std::uint16_t>(got);
    bufferPos_ = 0;
  }
  const std::uint8_t byte = buffer_[bufferPos_++];
  if (byte == kCtrlZ) {
    // The end of the data; the byte stays unread.
    --bufferPos_;
    moreData_ = false;
    return -1;
  }
  return byte;
}

// Makes `byte`, just taken, the next byte to read.
[[gnu::always_inline]] inline void TextChannel::putBack(int byte) {
  if (onDisk()) {
    --bufferPos_;
  } else {
    heldByte_ = byte;
  }
}

// The ordinary bytes that wait in a disk file's buffer, taken at once with
// the same checks, in the same order, as one byte at a time.
void TextChannel::storeBufferedRun(std::string& line) {
  const std::uint8_t* from = buffer_.get() + bufferPos_;
  const std::size_t count = scan::findLineByte(
      from, static_cast<std::size_t>(bufferFill_ - bufferPos_));
  checkLineGrowth(line.size(), line.size() + count);
  line.append(reinterpret_cast<const char*>(from), count);
  bufferPos_ = static_cast<std::uint16_t>(bufferPos_ + count);
}

Text TextChannel::readLineSlowly(const CallSite& site) {
  site_ = site;
  if (mode_ == ChannelMode::Closed) failWith(failure::kBadFileNameOrNumber);
  if (mode_ == ChannelMode::Output) failWith(failure::kBadFileMode);
  int byte = readByte();
  if (byte < 0) failWith(failure::kInputPastEnd);
  std::string line;
  const auto store = [&](int b) {
    checkLineGrowth(line.size(), line.size() + 1);
    line.push_back(static_cast<char>(b));
  };
  const bool named = info_->kind == DeviceKind::Named;
  while (byte >= 0) {
    if (byte == kCr) {
      // A named device ends its line at the CR without looking further.
      if (!named) {
        const int next = readByte();
        if (next >= 0 && next != kLf) putBack(next);
      }
      break;
    }
    if (byte == kLf) {
      // LFs stay in the line, and so does one CR right after them.
      store(byte);
      byte = readByte();
      while (byte == kLf) {
        store(byte);
        byte = readByte();
      }
      if (byte == kCr) {
        store(byte);
        byte = readByte();
      }
      continue;
    }
    if (byte != 0) store(byte);
    if (onDisk()) storeBufferedRun(line);
    byte = readByte();
  }
  return makeText(store_, line, site);
}

bool TextChannel::atEndSlowly(const CallSite& site) {
  site_ = site;
  if (mode_ == ChannelMode::Closed) failWith(failure::kBadFileNameOrNumber);
  switch (info_->endTest) {
    case EndTest::Illegal:
      failWith(failure::kIllegalFunctionCall);
    case EndTest::BadFileMode:
      failWith(failure::kBadFileMode);
    case EndTest::Queue: {
      // A serial port is at its end while nothing waits in its queue.
      if (heldByte_ >= 0) return false;
      bool waiting = false;
      if (const HostStatus status = host_.byteWaiting(handle_, &waiting);
          !status.ok()) {
        failTransfer(status, false);
      }
      return !waiting;
    }
    case EndTest::ReadAhead:
      break;
  }
  if (mode_ == ChannelMode::Output) failWith(failure::kBadFileMode);
  if (heldByte_ >= 0) return false;
  if (!moreData_) return true;
  const int byte = readByte();
  if (byte < 0) return true;
  putBack(byte);
  return false;
}

}  // namespace brinmoss
