// Opening and closing the channel, and its storage.
#include "textio/channel.h"

#include <new>

#include "textio/failure.h"
#include "textio/file_name.h"

namespace brinmoss {

TextChannel::TextChannel(Host& host, TextStore& store, Console& console)
    : host_(host),
      store_(store),
      console_(console),
      names_(host),
      board_(host) {}

void TextChannel::failWith(FailureCode code, HostStatus cause) const {
  fail(code, site_, std::move(cause));
}

void TextChannel::openInput(std::string_view name, CallSite site,
                            NameRules rules) {
  open(name, false, site, rules);
}

void TextChannel::openOutput(std::string_view name, CallSite site,
                             NameRules rules) {
  open(name, true, site, rules);
}

void TextChannel::checkOutput(std::string_view name, CallSite site,
                              NameRules rules) {
  site_ = site;
  const ResolvedName resolved = rules == NameRules::Host
                                    ? hostFile(host_, name, true)
                                    : names_.resolve(name, true);
  if (resolved.refusal != 0 || resolved.error != HostError::None ||
      resolved.path.empty()) {
    return;
  }
  if (HostStatus refused = host_.checkPath(resolved.path); !refused.ok()) {
    failWith(failureFor(HostStep::OpenOutput, refused.error()),
             std::move(refused));
  }
}

void TextChannel::open(std::string_view name, bool forOutput, CallSite site,
                       NameRules rules) {
  site_ = site;
  const ResolvedName resolved = rules == NameRules::Host
                                    ? hostFile(host_, name, forOutput)
                                    : names_.resolve(name, forOutput);
  if (resolved.refusal != 0) {
    tellResolved(resolved);
    // The name rules' own words, where they have any.
    failWith(resolved.refusal,
             resolved.reason.empty()
                 ? HostStatus()
                 : HostStatus(HostError::Refused, HostAction::Open, "",
                              resolved.reason));
  }
  if (mode_ != ChannelMode::Closed) failWith(failure::kFileAlreadyOpen);
  // The buffer is had once, at the first open and before the host opens
  // anything: a failing allocation never holds a handle that nothing would
  // close, and it is part of the run.
  if (!buffer_) {
    try {
      buffer_ = std::make_unique<std::uint8_t[]>(kChannelBufferSize);
    } catch (const std::bad_alloc&) {
      failWith(failure::kOutOfMemory);
    }
  }
  const Device device = resolved.device;
  const DeviceInfo& info = deviceInfo(device);
  const bool named = info.kind == DeviceKind::Named;
  if (named) {
    if (info.transfer == Transfer::None) failWith(failure::kDeviceUnavailable);
    if (!opensFor(info.access, forOutput)) failWith(failure::kBadFileMode);
  }
  tellResolved(resolved);
  const HostStep fileStep =
      forOutput ? HostStep::OpenOutput : HostStep::OpenInput;
  if (resolved.error != HostError::None) {
    failWith(
        failureFor(named ? HostStep::OpenDevice : fileStep, resolved.error),
        HostStatus(resolved.error, HostAction::Open, resolved.path,
                   resolved.reason));
  }

  // A device name that stands for a regular file (an override such as
  // BRINMOSS_DEVICE_LPT1=/srv/BBS/PRINTER.TXT), or for a directory, is a
  // file like any other, whichever of its names reached it: the device
  // open opens a file as openRead and openWrite do, and says what it
  // opened.
  bool asFile = device == Device::DiskFile;
  Handle opened = -1;
  if (asFile) {
    opened = openFile(resolved.path, forOutput);
  } else if (info.transfer == Transfer::Host) {
    if (HostStatus status =
            host_.openDevice(resolved.path, resolved.deviceOpen, &opened);
        !status.ok()) {
      // Only an open that failed asks what is there: a file fails as a
      // file does.
      FileFacts facts;
      const bool file =
          named &&
          ((host_.pathFacts(resolved.path, &facts).ok() && facts.regular) ||
           host_.kindOf(resolved.path) == PathKind::Directory);
      failWith(failureFor(named && !file ? HostStep::OpenDevice : fileStep,
                          status.error()),
               std::move(status));
    }
    asFile = host_.fileKind(opened) == FileKind::Regular;
    if (asFile) created_ = false;
  }
  takeStorage(named && !asFile ? device : Device::DiskFile, opened);
  if (opened >= 0) {
    // Whatever backs the name: a character device passes every byte
    // untranslated, one at a time; a file receives exactly what is written.
    if (host_.fileKind(handle_) == FileKind::CharDevice) {
      if (!named) {
        kind_ = Device::HostDevice;
        info_ = &deviceInfo(kind_);
        lineWidth_ = info_->lineWidth;
      }
      if (const HostStatus status = host_.setRawMode(handle_); !status.ok())
        failOpen(HostStep::RawSwitch, status);
    } else if (forOutput && named && !asFile) {
      // Something else named in a device's place (a FIFO).
      if (const HostStatus status = host_.truncateHere(handle_); !status.ok())
        failOpen(HostStep::DeviceTransfer, status);
    } else if (forOutput) {
      // The open is not complete yet: a failing allocation closes what it
      // opened.
      try {
        lockBoard(resolved.path);
        // A board that did not exist is a new file already.
        if (!created_) {
          Handle written = handle_;
          if (HostStatus status = board_.begin(resolved.path, &written);
              !status.ok()) {
            failOpen(status.action() == HostAction::Create ? HostStep::CreateNew
                                                           : HostStep::Facts,
                     status);
          }
          handle_ = written;
        }
      } catch (const std::bad_alloc&) {
        dropHandle();
        releaseStorage();
        failWith(failure::kOutOfMemory);
      }
    }
  }
  mode_ = forOutput ? ChannelMode::Output : ChannelMode::Input;
  // A new file has nothing to cut.
  truncatePending_ = forOutput && onDisk() && !board_.whole();
}

void TextChannel::lockBoard(const std::string& path) {
  // Another run writing the same board would mix its bytes into it. The
  // lock is on the file, and the file at the path is the board: one put
  // in place by the run that held the lock meanwhile is locked in its turn.
  constexpr int kRelocks = 64;
  for (int relocks = 0;; ++relocks) {
    // A board this run makes has nothing to lock: nothing is at its path
    // until it is complete.
    if (created_) return;
    if (const HostStatus status = host_.lockFile(handle_); !status.ok())
      failOpen(HostStep::DiskTransfer, status);
    bool same = true;
    if (HostStatus status = board_.stillAtPath(path, handle_, &same);
        !status.ok()) {
      failOpen(HostStep::Facts, status);
    }
    if (relocks == kRelocks || same) return;
    dropHandle();
    releaseStorage();
    takeStorage(Device::DiskFile, openFile(path, true));
  }
}

void TextChannel::tellResolved(const ResolvedName& resolved) const {
  if (resolvedWatch_) resolvedWatch_(resolved);
}

Handle TextChannel::openFile(const std::string& path, bool forOutput) {
  Handle opened = -1;
  if (!forOutput) {
    if (HostStatus status = host_.openRead(path, &opened); !status.ok())
      failWith(failureFor(HostStep::OpenInput, status.error()),
               std::move(status));
    return opened;
  }
  HostStatus status = host_.openWrite(path, &opened);
  created_ = status == HostError::FileNotFound;
  if (created_) {
    // Made as a new file that takes the name once complete: a failed run
    // leaves no board, not an empty one.
    if (HostStatus created = board_.create(path, &opened); !created.ok())
      failWith(failureFor(HostStep::Create, created.error()),
               std::move(created));
  } else if (!status.ok()) {
    failWith(failureFor(HostStep::OpenOutput, status.error()),
             std::move(status));
  }
  return opened;
}

void TextChannel::takeStorage(ChannelKind kind, Handle handle) {
  if (!store_.take(kChannelBufferSize)) {
    if (handle >= 0) host_.close(handle);
    failWith(failure::kOutOfMemory);
  }
  storageTaken_ = true;
  kind_ = kind;
  info_ = &deviceInfo(kind);
  handle_ = handle;
  bufferFill_ = 0;
  bufferPos_ = 0;
  truncatePending_ = false;
  outputColumn_ = 0;
  counted_ = 0;
  lineWidth_ = info_->lineWidth;
  heldByte_ = -1;
  moreData_ = true;
}

void TextChannel::releaseStorage() {
  if (storageTaken_) store_.give(kChannelBufferSize);
  storageTaken_ = false;
  mode_ = ChannelMode::Closed;
  handle_ = -1;
  heldByte_ = -1;
}

void TextChannel::dropHandle() {
  if (handle_ >= 0) host_.close(handle_);
  handle_ = -1;
  board_.abandon();
}

void TextChannel::failOpen(HostStep step, const HostStatus& cause) {
  dropHandle();
  releaseStorage();
  failWith(failureFor(step, cause.error()), cause);
}

void TextChannel::failTransfer(const HostStatus& cause, bool inClose) {
  const FailureCode code = failureFor(
      onDisk() ? (inClose ? HostStep::DiskClose : HostStep::DiskTransfer)
               : (inClose ? HostStep::DeviceClose : HostStep::DeviceTransfer),
      cause.error());
  if (inClose) {
    dropHandle();
    releaseStorage();
  }
  failWith(code, cause);
}

void TextChannel::close(CallSite site) {
  site_ = site;
  writeOutAndRelease();
}

void TextChannel::closeAll() {
  site_ = CallSite{};
  if (mode_ == ChannelMode::Closed) return;
  // A run that failed leaves a file written whole as it was.
  if (board_.whole()) {
    dropHandle();
    releaseStorage();
    return;
  }
  writeOutAndRelease();
}

void TextChannel::writeOutAndRelease() {
  if (mode_ == ChannelMode::Closed) return;
  if (onDisk() && mode_ == ChannelMode::Output) {
    flush(true);
    if (const HostStatus status = host_.seekEnd(handle_); !status.ok())
      failTransfer(status, true);
  }
  if (handle_ >= 0) {
    const HostStatus status = host_.close(handle_);
    handle_ = -1;
    if (!status.ok()) failTransfer(status, true);
  }
  // The complete file takes the old one's place.
  if (const HostStatus status = board_.commit(); !status.ok())
    failTransfer(status, true);
  releaseStorage();
}

}  // namespace brinmoss
