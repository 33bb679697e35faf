// The one text file channel: every file and device that the run reads or
// writes passes through it, one at a time.
//
// Disk input is read in 512-byte blocks and disk output handed to the host
// in 512-byte blocks plus one final partial block; a host character device
// is served one byte per transfer. Every failure throws a Failure carrying
// the program's call that met it; nothing is returned to the caller.
//
// The channel's 512-byte storage is taken from the text store at every
// open and given back at every close, whatever the open file is.
#ifndef BRINMOSS_TEXTIO_CHANNEL_H_
#define BRINMOSS_TEXTIO_CHANNEL_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "textio/board_file.h"
#include "textio/byte_scan.h"
#include "textio/call_site.h"
#include "textio/console.h"
#include "textio/ctrl_z.h"
#include "textio/devices.h"
#include "textio/failure.h"
#include "textio/file_name.h"
#include "textio/host_failure.h"
#include "textio/text.h"

namespace brinmoss {

enum class ChannelMode : std::uint8_t { Closed, Input, Output };

// How the name of an open is read.
enum class NameRules : std::uint8_t { Dos, Host };

// What the channel's open name designates: Device::DiskFile,
// Device::HostDevice (which a DOS device name opens as), or a named device.
using ChannelKind = Device;

inline constexpr std::size_t kChannelBufferSize = 512;
inline constexpr std::size_t kMaxLineLength = 32766;
inline constexpr std::size_t kLinePiece = 255;

class TextChannel {
 public:
  // The named devices SCRN: and CONS: write to `console`.
  TextChannel(Host& host, TextStore& store, Console& console);
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  // Called at every open with what its name designates: once the name is
  // refused, or once it passed every check and before the host is asked
  // to open it.
  void watchResolved(std::function<void(const ResolvedName&)> watch) {
    resolvedWatch_ = std::move(watch);
  }

  // For a run by the administrator, before anything is opened for output:
  // fails with "Path/File access error" when someone else could change
  // what the output name `name` reaches (Host::checkPath). A name that the
  // open would refuse, or that reaches no host path, is left to its open.
  void checkOutput(std::string_view name, CallSite site = CallSite::here(),
                   NameRules rules = NameRules::Dos);

  // `name` is a DOS name (textio/file_name.h), or with NameRules::Host a
  // disk file's host path, opened as it is written.
  void openInput(std::string_view name, CallSite site = CallSite::here(),
                 NameRules rules = NameRules::Dos);
  // A disk file that exists is replaced whole once it is closed (or in
  // place, where textio/board_file.h says so), one that does not is
  // created; a device name never creates a file, and one that stands for
  // a regular file opens it as a disk file.
  // With NameRules::Host, `name` is a host path, as for openInput: the
  // file is written under the same locks and rules as a board.
  void openOutput(std::string_view name, CallSite site = CallSite::here(),
                  NameRules rules = NameRules::Dos);
  Text readLine(const CallSite& site = CallSite::here()) {
    Text line;
    readLine(line, site);
    return line;
  }
  // The line read, made a text and then moved into `into`, whose text
  // gives its room back only after. A line shorter than a 255-byte piece
  // that lies whole in a disk file's buffer, ended by CR LF, is taken
  // here; any other by readLineSlowly.
  void readLine(Text& into, const CallSite& site = CallSite::here()) {
    if (mode_ == ChannelMode::Input && onDisk() && moreData_) [[likely]] {
      const std::uint8_t* from = buffer_.get() + bufferPos_;
      const auto left = static_cast<std::size_t>(bufferFill_ - bufferPos_);
      const std::size_t length = scan::findLineByte(from, left);
      if (length < kLinePiece && length + 1 < left && from[length] == '\r' &&
          from[length + 1] == '\n') [[likely]] {
        bufferPos_ = static_cast<std::uint16_t>(bufferPos_ + length + 2);
        into = makeText(
            store_,
            std::string_view(reinterpret_cast<const char*>(from), length),
            site);
        return;
      }
    }
    into = readLineSlowly(site);
  }
  // False at once when a disk file's next byte waits in its buffer and is
  // not the byte 26; any other case is atEndSlowly's.
  bool atEnd(const CallSite& site = CallSite::here()) {
    if (mode_ == ChannelMode::Input && onDisk() && moreData_ &&
        bufferPos_ != bufferFill_ && buffer_[bufferPos_] != kCtrlZ) [[likely]]
      return false;
    return atEndSlowly(site);
  }
  void writeByte(std::uint8_t byte, CallSite site = CallSite::here());
  // As writeByte for each byte. A disk file's bytes are copied into its
  // buffer, which is written out whenever a byte finds it full: that byte's
  // `site` reports a failing write-out.
  void write(std::string_view bytes, const CallSite& site = CallSite::here()) {
    if (buffersOutput()) {
      writeBuffered(bytes, site);
    } else {
      writeOther(bytes, site);
    }
  }
  // Whether the channel is a disk file open for output: one whose bytes
  // writeBuffered takes.
  bool buffersOutput() const {
    return mode_ == ChannelMode::Output && onDisk();
  }
  // Writes to a channel that buffersOutput, keeping the buffer's position
  // in hand, so that a line's items go straight into the buffer. The
  // channel has the bytes once done() is called; a failure drops the
  // writer, and what it met was handed over first.
  class BufferedWriter {
   public:
    explicit BufferedWriter(TextChannel& channel)
        : channel_(channel),
          at_(channel.buffer_.get() + channel.bufferPos_),
          end_(channel.buffer_.get() + kChannelBufferSize) {}
    // Into the buffer; the byte that finds it full writes it out first,
    // and a failing write-out reports `site` with its item set to `item`.
    void write(std::string_view bytes, const CallSite& site,
               unsigned item = 0) {
      if (room(bytes.size())) [[likely]] {
        put(bytes);
      } else {
        writeOut(bytes, site, item);
      }
    }
    // Whether `size` bytes fit the buffer as it is: no write-out would fall
    // inside them.
    bool room(std::size_t size) const { return size <= roomLeft(); }
    std::size_t roomLeft() const {
      return static_cast<std::size_t>(end_ - at_);
    }
    // Bytes for which there is room.
    void put(std::string_view bytes) {
      scan::copy(at_, reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
      at_ += bytes.size();
    }
    void done() {
      channel_.bufferPos_ =
          static_cast<std::uint16_t>(at_ - channel_.buffer_.get());
    }
    TextChannel& channel() const { return channel_; }

   private:
    // The rare case, kept out of the copying loop.
    [[gnu::noinline, gnu::cold]] void writeOut(std::string_view bytes,
                                               CallSite site, unsigned item) {
      done();
      site.item = item;
      channel_.writePastBuffer(bytes, site);
      at_ = channel_.buffer_.get() + channel_.bufferPos_;
    }

    TextChannel& channel_;
    std::uint8_t* at_;
    std::uint8_t* const end_;
  };
  // write, on a channel that buffersOutput.
  void writeBuffered(std::string_view bytes, const CallSite& site) {
    BufferedWriter writer(*this);
    writer.write(bytes, site, site.item);
    writer.done();
  }
  // Writes out what is buffered and closes; nothing on a closed channel.
  void close(CallSite site = CallSite::here());
  // Closes the channel when it is open: the end-of-run action. Its
  // failures carry no call site; the run frame gives them one.
  void closeAll();

  ChannelMode mode() const { return mode_; }
  // What the open name designates: DiskFile, HostDevice or a named device.
  ChannelKind kind() const { return kind_; }
  // The column the print zones count from: printable bytes since the last
  // CR, wrapping at 256.
  int outputColumn() const;
  // 255: lines are never broken.
  int lineWidth() const { return lineWidth_; }
  // What the print rules write at a line end on this channel.
  std::string_view lineEnd() const { return info_->lineEnd; }

 private:
  void open(std::string_view name, bool forOutput, CallSite site,
            NameRules rules = NameRules::Dos);
  // A disk file opened, or created and opened for output (created_ says
  // which).
  Handle openFile(const std::string& path, bool forOutput);
  // Locks the disk file open on handle_ for output, the one at `path`.
  void lockBoard(const std::string& path);
  void tellResolved(const ResolvedName& resolved) const;
  void takeStorage(ChannelKind kind, Handle handle);
  void releaseStorage();
  // Lets go of the host handle without asking how its close went: the
  // channel is failing already.
  void dropHandle();
  // The work of close on an open channel: pending output written, the
  // handle closed, the storage released.
  void writeOutAndRelease();
  // Fails the call under way with `code`, caused by the host's `cause`.
  [[noreturn]] void failWith(FailureCode code, HostStatus cause = {}) const;
  // A host call failed: the failure for `cause` on the open file (closed
  // and released first when it happened while closing).
  [[noreturn]] void failTransfer(const HostStatus& cause, bool inClose);
  // A host call failed while the open was completing: the handle is closed
  // and the storage released.
  [[noreturn]] void failOpen(HostStep step, const HostStatus& cause);

  // Input.
  int readByte();  // the next byte, or -1 at the end of the data
  [[gnu::noinline]] int readByteSlowly();
  void putBack(int byte);
  // readLine for any line that it does not find whole: byte by byte, a
  // buffered run at a time. Out of line, so that a whole line in the
  // buffer costs no more than it needs.
  [[gnu::noinline]] Text readLineSlowly(const CallSite& site);
  [[gnu::noinline]] bool atEndSlowly(const CallSite& site);
  void storeBufferedRun(std::string& line);
  // A line read so far grows from `from` to `to` bytes as if one byte at
  // a time: the store is asked for room at every 255-byte piece the line
  // reaches, and a byte past 32,766 is refused, in that order.
  void checkLineGrowth(std::size_t from, std::size_t to) const {
    const std::size_t lastPiece =
        (to < kMaxLineLength ? to : kMaxLineLength) / kLinePiece * kLinePiece;
    if (lastPiece > from && !store_.fits(lastPiece))
      failWith(failure::kOutOfStringSpace);
    if (to > kMaxLineLength) failWith(failure::kIllegalFunctionCall);
  }

  // Output.
  // The bytes of writeBuffered that do not fit the buffer: they fill it,
  // and every byte that finds it full writes it out first.
  void writePastBuffer(std::string_view bytes, const CallSite& site);
  // Bytes for any channel but a disk file open for output.
  void writeOther(std::string_view bytes, const CallSite& site);
  void writeDeviceByte(std::uint8_t byte);
  void flush(bool inClose);
  // Adds the columns of `bytes` to outputColumn_.
  void countColumns(std::string_view bytes) const;

  bool onDisk() const { return kind_ == Device::DiskFile; }

  Host& host_;
  TextStore& store_;
  Console& console_;
  FileNames names_;
  BoardFile board_;
  std::function<void(const ResolvedName&)> resolvedWatch_;
  CallSite site_;  // the program's call under way

  ChannelMode mode_ = ChannelMode::Closed;
  ChannelKind kind_ = Device::DiskFile;
  const DeviceInfo* info_ = &deviceInfo(Device::DiskFile);
  Handle handle_ = -1;
  bool storageTaken_ = false;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint16_t bufferFill_ = 0;
  std::uint16_t bufferPos_ = 0;
  bool moreData_ = false;
  bool truncatePending_ = false;
  bool created_ = false;
  // A disk file's column is counted when it is asked for or its bytes are
  // written out: outputColumn_ holds the count up to buffer index counted_.
  mutable std::uint8_t outputColumn_ = 0;
  mutable std::uint16_t counted_ = 0;
  std::uint8_t lineWidth_ = 0;
  // A device has no buffer: a byte put back waits here.
  int heldByte_ = -1;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CHANNEL_H_
