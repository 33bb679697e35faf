// The one text file channel: every file and device that the run reads or
// writes passes through it, one at a time.
//
// Disk input is read in 512-byte blocks and disk output handed to the host
// in 512-byte blocks plus one final partial block; a host character device
// is served one byte per transfer. Every failure ends the run through
// failRun; nothing is returned to the caller.
#ifndef BRINMOSS_TEXTIO_CHANNEL_H_
#define BRINMOSS_TEXTIO_CHANNEL_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/host.h"
#include "textio/call_site.h"
#include "textio/failure.h"
#include "textio/text.h"

namespace brinmoss {

struct Run;

enum class ChannelMode : std::uint8_t { Closed, Input, Output };

enum class ChannelKind : std::uint8_t {
  DiskFile,
  HostDevice,
  Keyboard,  // "KYBD:"
  Screen,    // "SCRN:"
  Console,   // "CONS:"
  Com1,
  Com2,
  Lpt1,
  Lpt2,
  Lpt3,
};

inline constexpr std::size_t kChannelBufferSize = 512;
inline constexpr std::size_t kMaxLineLength = 32766;
inline constexpr std::size_t kLinePiece = 255;

class TextChannel {
 public:
  explicit TextChannel(Run& run) : run_(run) {}
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  void openInput(std::string_view name, CallSite site = CallSite::here());
  void openOutput(std::string_view name, CallSite site = CallSite::here());
  Text readLine(CallSite site = CallSite::here());
  bool atEnd(CallSite site = CallSite::here());
  void close(CallSite site = CallSite::here());
  // Closes the channel when it is open; the end-of-run action.
  void closeAll();
  void writeByte(std::uint8_t byte);
  // As writeByte for each byte, with a disk file's bytes copied in bulk.
  void writeBytes(std::string_view bytes);
  // The line end that the print rules write on this channel.
  std::string_view lineEnd() const;

  ChannelMode mode = ChannelMode::Closed;
  ChannelKind kind = ChannelKind::DiskFile;
  Handle handle = -1;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint16_t bufferFill = 0;
  std::uint16_t bufferPos = 0;
  bool moreData = false;
  bool truncatePending = false;
  std::uint8_t outputColumn = 0;
  std::uint8_t lineWidth = 0;

 private:
  void open(std::string_view name, bool forOutput);
  void openDisk(std::string_view name, bool forOutput);
  void takeStorage(ChannelKind newKind, Handle newHandle);
  void releaseStorage();
  // The next byte, or -1 at the end of the data.
  int readByte();
  void putBack(int byte);
  void flush(bool inClose);
  void countColumn(std::uint8_t byte);
  void closeHandleQuietly();
  [[noreturn]] void failTransfer(HostError error, bool inClose);
  [[noreturn]] void failOpen(HostError error, Handle opened);
  bool isNamedDevice() const {
    return kind != ChannelKind::DiskFile && kind != ChannelKind::HostDevice;
  }

  void closeNow();

  Run& run_;
  // A device has no buffer: a byte put back waits here.
  int heldByte_ = -1;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CHANNEL_H_
