#include "textio/channel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "textio/file_name.h"
#include "textio/print.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

ChannelKind kindOf(NamedDevice device) {
  switch (device) {
    case NamedDevice::Keyboard:
      return ChannelKind::Keyboard;
    case NamedDevice::Screen:
      return ChannelKind::Screen;
    case NamedDevice::Console:
      return ChannelKind::Console;
    case NamedDevice::Com1:
      return ChannelKind::Com1;
    case NamedDevice::Com2:
      return ChannelKind::Com2;
    case NamedDevice::Lpt1:
      return ChannelKind::Lpt1;
    case NamedDevice::Lpt2:
      return ChannelKind::Lpt2;
    case NamedDevice::Lpt3:
      return ChannelKind::Lpt3;
    default:
      return ChannelKind::DiskFile;
  }
}

bool isPrinter(NamedDevice device) {
  return device == NamedDevice::Lpt1 || device == NamedDevice::Lpt2 ||
         device == NamedDevice::Lpt3;
}

DeviceName hostDeviceOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Com1:
      return DeviceName::Com1;
    case ChannelKind::Com2:
      return DeviceName::Com2;
    case ChannelKind::Lpt1:
      return DeviceName::Lpt1;
    case ChannelKind::Lpt2:
      return DeviceName::Lpt2;
    case ChannelKind::Lpt3:
      return DeviceName::Lpt3;
    default:
      return DeviceName::Keyboard;
  }
}

// Refusals of an open: `otherwise` for every reason without a number of
// its own (53 for input, 67 for output).
FailureCode openRefusal(HostError error, FailureCode otherwise) {
  if (isDeviceFailure(error)) return deviceFailureCode(error, false);
  switch (error) {
    case HostError::PathNotFound:
      return failure::kPathNotFound;
    case HostError::SharingViolation:
      return failure::kPermissionDenied;
    case HostError::AccessDenied:
      return failure::kPathFileAccessError;
    default:
      return otherwise;
  }
}

FailureCode createRefusal(HostError error) {
  if (isDeviceFailure(error)) return deviceFailureCode(error, false);
  if (error == HostError::AccessDenied) return failure::kPathFileAccessError;
  return failure::kTooManyFiles;  // a full directory, no handle, the rest
}

}  // namespace

std::string_view TextChannel::lineEnd() const {
  switch (kind) {
    case ChannelKind::Screen:
    case ChannelKind::Com1:
    case ChannelKind::Com2:
      return "\r";
    default:
      return "\r\n";
  }
}

void TextChannel::openInput(std::string_view name, CallSite site) {
  enterCall(run_, site);
  open(name, false);
}

void TextChannel::openOutput(std::string_view name, CallSite site) {
  enterCall(run_, site);
  open(name, true);
}

void TextChannel::open(std::string_view name, bool forOutput) {
  if (name.empty()) failRun(run_, failure::kBadFileNameOrNumber);
  const NamedDevice device = namedDevice(name);
  if (device == NamedDevice::None) {
    if (FailureCode code = checkNameBytes(name)) failRun(run_, code);
    std::string directory;
    if (run_.host.currentDirectory(driveOf(name), &directory) !=
        HostError::None) {
      failRun(run_, failure::kDeviceUnavailable);
    }
    if (FailureCode code = checkFullName(name, directory)) failRun(run_, code);
  } else if (isPrinter(device) && !printerOptionsValid(name.substr(5))) {
    failRun(run_, failure::kBadFileName);
  }
  if (mode != ChannelMode::Closed) failRun(run_, failure::kFileAlreadyOpen);
  if (device == NamedDevice::None) {
    openDisk(name, forOutput);
    return;
  }

  if (device == NamedDevice::Pipe) failRun(run_, failure::kDeviceUnavailable);
  const ChannelKind newKind = kindOf(device);
  const bool readable = newKind == ChannelKind::Keyboard ||
                        newKind == ChannelKind::Com1 ||
                        newKind == ChannelKind::Com2;
  const bool writable = newKind != ChannelKind::Keyboard;
  if (forOutput ? !writable : !readable) failRun(run_, failure::kBadFileMode);

  Handle opened = -1;
  if (newKind != ChannelKind::Screen && newKind != ChannelKind::Console) {
    const HostError error = run_.host.openDevice(
        hostDeviceOf(newKind), name.substr(5), forOutput, &opened);
    if (error != HostError::None) {
      failRun(run_, isDeviceFailure(error) ? deviceFailureCode(error, true)
                                           : failure::kDeviceUnavailable);
    }
  }
  takeStorage(newKind, opened);
  mode = forOutput ? ChannelMode::Output : ChannelMode::Input;
  lineWidth = newKind == ChannelKind::Screen ? kConsoleWidth : kUnlimitedWidth;
}

void TextChannel::openDisk(std::string_view name, bool forOutput) {
  Host& host = run_.host;
  Handle opened = -1;
  if (!forOutput) {
    const HostError error = host.openRead(name, &opened);
    if (error != HostError::None)
      failRun(run_, openRefusal(error, failure::kFileNotFound));
  } else {
    HostError error = host.openWrite(name, &opened);
    if (error == HostError::FileNotFound) {
      const HostError created = host.createFile(name);
      if (created != HostError::None) failRun(run_, createRefusal(created));
      error = host.openWrite(name, &opened);
      if (error == HostError::FileNotFound) {
        failRun(run_, failure::kFileNotFound);
      }
    }
    if (error != HostError::None)
      failRun(run_, openRefusal(error, failure::kTooManyFiles));
  }

  takeStorage(ChannelKind::DiskFile, opened);
  bool device = false;
  if (HostError error = host.isCharDevice(handle, &device);
      error != HostError::None) {
    failOpen(error, handle);
  }
  if (device) {
    kind = ChannelKind::HostDevice;
    if (HostError error = host.setRawMode(handle); error != HostError::None) {
      failOpen(error, handle);
    }
  }
  mode = forOutput ? ChannelMode::Output : ChannelMode::Input;
  truncatePending = forOutput && kind == ChannelKind::DiskFile;
  lineWidth = kUnlimitedWidth;
}

void TextChannel::takeStorage(ChannelKind newKind, Handle newHandle) {
  if (!run_.store.take(kChannelBufferSize)) {
    if (newHandle >= 0) run_.host.close(newHandle);
    failRun(run_, failure::kOutOfMemory);
  }
  buffer = std::make_unique<std::uint8_t[]>(kChannelBufferSize);
  kind = newKind;
  handle = newHandle;
  bufferFill = 0;
  bufferPos = 0;
  truncatePending = false;
  outputColumn = 0;
  lineWidth = 0;
  heldByte_ = -1;
  moreData = true;
}

void TextChannel::releaseStorage() {
  if (buffer) run_.store.give(kChannelBufferSize);
  buffer.reset();
  mode = ChannelMode::Closed;
  handle = -1;
  heldByte_ = -1;
}

void TextChannel::closeHandleQuietly() {
  if (handle >= 0) run_.host.close(handle);
  handle = -1;
}

void TextChannel::failOpen(HostError error, Handle opened) {
  handle = opened;
  closeHandleQuietly();
  releaseStorage();
  failRun(run_, isDeviceFailure(error) ? deviceFailureCode(error, true)
                                       : failure::kDeviceIoError);
}

void TextChannel::failTransfer(HostError error, bool inClose) {
  const bool disk = kind == ChannelKind::DiskFile;
  FailureCode code;
  if (isDeviceFailure(error)) {
    code = deviceFailureCode(error, !disk);
  } else if (!disk) {
    code = failure::kDeviceIoError;
  } else if (error == HostError::SharingViolation) {
    code = failure::kPermissionDenied;
  } else {
    code = failure::kPathFileAccessError;
  }
  if (inClose) {
    closeHandleQuietly();
    releaseStorage();
  }
  failRun(run_, code);
}

int TextChannel::readByte() {
  if (heldByte_ >= 0) return std::exchange(heldByte_, -1);
  if (!moreData) return -1;
  if (kind != ChannelKind::DiskFile) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    if (HostError error = run_.host.read(handle, &byte, 1, &got);
        error != HostError::None) {
      failTransfer(error, false);
    }
    if (got == 0) {
      moreData = false;
      return -1;
    }
    return byte;
  }
  if (bufferPos == bufferFill) {
    std::size_t got = 0;
    if (HostError error =
            run_.host.read(handle, buffer.get(), kChannelBufferSize, &got);
        error != HostError::None) {
      failTransfer(error, false);
    }
    if (got == 0) {
      moreData = false;
      return -1;
    }
    bufferFill = static_cast<std::uint16_t>(got);
    bufferPos = 0;
  }
  const std::uint8_t byte = buffer[bufferPos++];
  if (byte == kCtrlZ) {
    --bufferPos;
    moreData = false;
    return -1;
  }
  return byte;
}

// Makes `byte`, just taken, the next byte to read.
void TextChannel::putBack(int byte) {
  if (kind == ChannelKind::DiskFile) {
    --bufferPos;
  } else {
    heldByte_ = byte;
  }
}

Text TextChannel::readLine(CallSite site) {
  enterCall(run_, site);
  if (mode == ChannelMode::Closed) failRun(run_, failure::kBadFileNameOrNumber);
  if (mode == ChannelMode::Output) failRun(run_, failure::kBadFileMode);

  int byte = readByte();
  if (byte < 0) failRun(run_, failure::kInputPastEnd);
  std::string line;
  auto store = [&](int b) {
    if (line.size() == kMaxLineLength) {
      failRun(run_, failure::kIllegalFunctionCall);
    }
    line.push_back(static_cast<char>(b));
    if (line.size() % kLinePiece == 0 && !run_.store.fits(line.size())) {
      failRun(run_, failure::kOutOfStringSpace);
    }
  };
  // The ordinary bytes that wait in a disk file's buffer, taken at once
  // with the same checks, in the same order, as one byte at a time.
  auto storeBufferedRun = [&] {
    const std::uint8_t* from = buffer.get() + bufferPos;
    const std::uint8_t* to = from;
    const std::uint8_t* end = buffer.get() + bufferFill;
    while (to < end && *to != 0 && *to != kLf && *to != kCr && *to != kCtrlZ)
      ++to;
    const auto count = static_cast<std::size_t>(to - from);
    const std::size_t grown = line.size() + count;
    const std::size_t lastPiece =
        std::min(grown, kMaxLineLength) / kLinePiece * kLinePiece;
    if (lastPiece > line.size() && !run_.store.fits(lastPiece)) {
      failRun(run_, failure::kOutOfStringSpace);
    }
    if (grown > kMaxLineLength) failRun(run_, failure::kIllegalFunctionCall);
    line.append(reinterpret_cast<const char*>(from), count);
    bufferPos = static_cast<std::uint16_t>(bufferPos + count);
  };
  while (byte >= 0) {
    if (byte == kCr) {
      if (!isNamedDevice()) {
        const int next = readByte();
        if (next >= 0 && next != kLf) putBack(next);
      }
      break;
    }
    if (byte == kLf) {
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
    if (kind == ChannelKind::DiskFile) storeBufferedRun();
    byte = readByte();
  }
  return makeText(run_, std::move(line));
}

bool TextChannel::atEnd(CallSite site) {
  enterCall(run_, site);
  if (mode == ChannelMode::Closed) failRun(run_, failure::kBadFileNameOrNumber);
  switch (kind) {
    case ChannelKind::Keyboard:
    case ChannelKind::Screen:
    case ChannelKind::Lpt1:
    case ChannelKind::Lpt2:
    case ChannelKind::Lpt3:
      failRun(run_, failure::kIllegalFunctionCall);
    case ChannelKind::Console:
      failRun(run_, failure::kBadFileMode);
    case ChannelKind::Com1:
    case ChannelKind::Com2: {
      // A serial port is at its end while nothing waits in its queue.
      if (heldByte_ >= 0) return false;
      bool waiting = false;
      if (HostError error = run_.host.byteWaiting(handle, &waiting);
          error != HostError::None) {
        failTransfer(error, false);
      }
      return !waiting;
    }
    case ChannelKind::DiskFile:
    case ChannelKind::HostDevice:
      if (mode == ChannelMode::Output) failRun(run_, failure::kBadFileMode);
      break;
  }
  if (heldByte_ >= 0) return false;
  if (!moreData) return true;
  const int byte = readByte();
  if (byte < 0) return true;
  putBack(byte);
  return false;
}

void TextChannel::writeByte(std::uint8_t byte) {
  if (mode == ChannelMode::Closed) failRun(run_, failure::kBadFileNameOrNumber);
  if (mode == ChannelMode::Input) failRun(run_, failure::kBadFileMode);
  const char asChar = static_cast<char>(byte);
  switch (kind) {
    case ChannelKind::DiskFile:
      if (bufferPos == kChannelBufferSize) flush(false);
      buffer[bufferPos++] = byte;
      break;
    case ChannelKind::Screen:
      consoleWrite(run_, std::string_view(&asChar, 1));
      break;
    case ChannelKind::Console:
      consoleWriteRaw(run_, std::string_view(&asChar, 1));
      break;
    default: {
      if (kind == ChannelKind::HostDevice && byte == kCtrlZ) return;
      std::size_t taken = 0;
      if (HostError error = run_.host.write(handle, &byte, 1, &taken);
          error != HostError::None) {
        failTransfer(error, false);
      }
      if (taken != 1) {
        closeHandleQuietly();
        releaseStorage();
        failRun(run_, failure::kDeviceIoError);
      }
      break;
    }
  }
  countColumn(byte);
}

// CR restarts the count; every byte of 32 or more takes a column, the
// count wrapping at 256; other control bytes take none.
void TextChannel::countColumn(std::uint8_t byte) {
  if (byte == kCr) {
    outputColumn = 0;
  } else if (byte >= 32) {
    ++outputColumn;
  }
}

void TextChannel::writeBytes(std::string_view bytes) {
  if (kind != ChannelKind::DiskFile || mode != ChannelMode::Output) {
    for (char c : bytes) writeByte(static_cast<std::uint8_t>(c));
    return;
  }
  while (!bytes.empty()) {
    if (bufferPos == kChannelBufferSize) flush(false);
    const std::size_t count =
        std::min(kChannelBufferSize - bufferPos, bytes.size());
    std::memcpy(buffer.get() + bufferPos, bytes.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      countColumn(static_cast<std::uint8_t>(bytes[i]));
    }
    bufferPos = static_cast<std::uint16_t>(bufferPos + count);
    bytes.remove_prefix(count);
  }
}

void TextChannel::flush(bool inClose) {
  Host& host = run_.host;
  if (truncatePending) {
    truncatePending = false;
    if (HostError error = host.truncateHere(handle); error != HostError::None) {
      failTransfer(error, inClose);
    }
  }
  if (bufferPos == 0) return;
  const std::size_t count = bufferPos;
  // The bytes of a failed write are dropped, never handed over again.
  bufferPos = 0;
  std::size_t taken = 0;
  if (HostError error = host.write(handle, buffer.get(), count, &taken);
      error != HostError::None) {
    failTransfer(error, inClose);
  }
  if (taken < count) {
    closeHandleQuietly();
    releaseStorage();
    failRun(run_, failure::kDiskFull);
  }
}

void TextChannel::close(CallSite site) {
  enterCall(run_, site);
  closeNow();
}

void TextChannel::closeAll() {
  if (mode != ChannelMode::Closed) closeNow();
}

void TextChannel::closeNow() {
  if (mode == ChannelMode::Closed) return;
  Host& host = run_.host;
  if (kind == ChannelKind::DiskFile && mode == ChannelMode::Output) {
    flush(true);
    if (HostError error = host.seekEnd(handle); error != HostError::None) {
      failTransfer(error, true);
    }
  }
  if (handle >= 0) {
    const HostError error = host.close(handle);
    handle = -1;
    if (error != HostError::None) failTransfer(error, true);
  }
  releaseStorage();
}

}  // namespace brinmoss
