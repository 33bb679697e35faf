// Writing to the channel: the output buffer, its write-out, and the column
// that the print zones count.
#include <algorithm>
#include <cstring>

#include "textio/byte_scan.h"
#include "textio/channel.h"
#include "textio/failure.h"

namespace brinmoss {

namespace {

constexpr char kCr = 13;

}  // namespace

void TextChannel::writeByte(std::uint8_t byte, CallSite site) {
  const char asChar = static_cast<char>(byte);
  write(std::string_view(&asChar, 1), site);
}

void TextChannel::writeOther(std::string_view bytes, const CallSite& site) {
  site_ = site;
  // The first byte finds out whether the channel is open for output.
  if (bytes.empty()) return;
  if (mode_ == ChannelMode::Closed) failWith(failure::kBadFileNameOrNumber);
  if (mode_ == ChannelMode::Input) failWith(failure::kBadFileMode);
  switch (info_->transfer) {
    case Transfer::Host:
      for (const char c : bytes) writeDeviceByte(static_cast<std::uint8_t>(c));
      return;
    case Transfer::ConsoleRule:
      console_.write(bytes);
      break;
    case Transfer::ConsoleRaw:
      console_.writeRaw(bytes);
      break;
    case Transfer::None:
      break;
  }
  countColumns(bytes);
}

void TextChannel::writePastBuffer(std::string_view bytes,
                                  const CallSite& site) {
  site_ = site;
  for (;;) {
    const std::size_t count =
        std::min(kChannelBufferSize - bufferPos_, bytes.size());
    std::memcpy(buffer_.get() + bufferPos_, bytes.data(), count);
    bufferPos_ = static_cast<std::uint16_t>(bufferPos_ + count);
    bytes.remove_prefix(count);
    if (bytes.empty()) return;
    flush(false);
  }
}

// One byte, passed to the device at once; a host device drops the byte 26.
void TextChannel::writeDeviceByte(std::uint8_t byte) {
  if (kind_ == Device::HostDevice && byte == kCtrlZ) return;
  std::size_t taken = 0;
  HostStatus status = host_.write(handle_, &byte, 1, &taken);
  // A full medium behind a device takes the byte as a short write does.
  if (!status.ok() && status != HostError::DiskFull)
    failTransfer(status, false);
  // The host's console may take one byte fewer than given: the byte is
  // lost, as on the console, and the run goes on.
  if (taken != 1 && !(taken == 0 && host_.isConsoleDevice(handle_))) {
    dropHandle();
    releaseStorage();
    failWith(failure::kDeviceIoError, std::move(status));
  }
  outputColumn_ =
      byte == kCr ? 0 : static_cast<std::uint8_t>(outputColumn_ + (byte >= 32));
}

int TextChannel::outputColumn() const {
  if (onDisk() && counted_ < bufferPos_) {
    countColumns(std::string_view(
        reinterpret_cast<const char*>(buffer_.get()) + counted_,
        static_cast<std::size_t>(bufferPos_ - counted_)));
    counted_ = bufferPos_;
  }
  return outputColumn_;
}

// CR restarts the count; every byte of 32 or more takes a column, the
// count wrapping at 256; other control bytes take none.
void TextChannel::countColumns(std::string_view bytes) const {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  std::size_t column = outputColumn_;
  if (const std::size_t cr = scan::findLast(at, size, kCr); cr != size) {
    column = 0;
    at += cr + 1;
    size -= cr + 1;
  }
  outputColumn_ =
      static_cast<std::uint8_t>(column + scan::countPrintable(at, size));
}

void TextChannel::flush(bool inClose) {
  if (truncatePending_) {
    truncatePending_ = false;
    if (const HostStatus status = host_.truncateHere(handle_); !status.ok())
      failTransfer(status, inClose);
  }
  if (bufferPos_ == 0) return;
  outputColumn();  // the bytes are counted before they leave the buffer
  counted_ = 0;
  const std::size_t count = bufferPos_;
  // The bytes of a failed write are dropped, never handed over again.
  bufferPos_ = 0;
  std::size_t taken = 0;
  HostStatus status = host_.write(handle_, buffer_.get(), count, &taken);
  if (!status.ok() && status != HostError::DiskFull)
    failTransfer(status, inClose);
  if (taken < count || !status.ok()) {
    // A full disk: the file keeps what it took, and is closed at once.
    dropHandle();
    releaseStorage();
    failWith(failure::kDiskFull, std::move(status));
  }
}

}  // namespace brinmoss
