#include "tests/hosts/recording_host.h"

#include <algorithm>

namespace brinmoss {

const char* hostCallName(HostCall call) {
  switch (call) {
    case HostCall::WorkingDirectory:
      return "workingDirectory";
    case HostCall::OpenRead:
      return "openRead";
    case HostCall::OpenWrite:
      return "openWrite";
    case HostCall::CreateFile:
      return "createFile";
    case HostCall::OpenDevice:
      return "openDevice";
    case HostCall::SetRawMode:
      return "setRawMode";
    case HostCall::Read:
      return "read";
    case HostCall::Write:
      return "write";
    case HostCall::ByteWaiting:
      return "byteWaiting";
    case HostCall::TruncateHere:
      return "truncateHere";
    case HostCall::SeekEnd:
      return "seekEnd";
    case HostCall::LockFile:
      return "lockFile";
    case HostCall::Close:
      return "close";
    case HostCall::FileFacts:
      return "fileFacts";
    case HostCall::PathFacts:
      return "pathFacts";
    case HostCall::CreateNew:
      return "createNew";
    case HostCall::ReplaceFile:
      return "replaceFile";
    case HostCall::RemoveNew:
      return "removeNew";
  }
  return "?";
}

const char* hostErrorName(HostError error) {
  switch (error) {
    case HostError::None:
      return "None";
    case HostError::PathNotFound:
      return "PathNotFound";
    case HostError::FileNotFound:
      return "FileNotFound";
    case HostError::AccessDenied:
      return "AccessDenied";
    case HostError::SharingViolation:
      return "SharingViolation";
    case HostError::DirectoryFull:
      return "DirectoryFull";
    case HostError::NoFreeHandle:
      return "NoFreeHandle";
    case HostError::Refused:
      return "Refused";
    case HostError::IoFailed:
      return "IoFailed";
    case HostError::DiskFull:
      return "DiskFull";
    case HostError::OutOfMemory:
      return "OutOfMemory";
    case HostError::NotReplaceable:
      return "NotReplaceable";
    case HostError::DeviceSharingViolation:
      return "DeviceSharingViolation";
    case HostError::WriteProtected:
      return "WriteProtected";
    case HostError::UnknownUnit:
      return "UnknownUnit";
    case HostError::OutOfPaper:
      return "OutOfPaper";
    case HostError::WriteFault:
      return "WriteFault";
    case HostError::NotReady:
      return "NotReady";
    case HostError::UnknownMedia:
      return "UnknownMedia";
    case HostError::DeviceFailed:
      return "DeviceFailed";
    case HostError::TimedOut:
      return "TimedOut";
  }
  return "?";
}

// One line for each record, such as "openRead a.txt -> FileNotFound" or, for a failed read of 512
// bytes, "read a.txt 512 -> 0 -> IoFailed". A short write shows only in its numbers, as "write
// a.txt 10 -> 5". workingDirectory has no file, so two spaces stand before its arrow.
std::string describe(const CallRecord& record) {
  std::string text = hostCallName(record.call);
  text += ' ';
  text += record.file;
  if (record.call == HostCall::Read || record.call == HostCall::Write) {
    text += ' ' + std::to_string(record.count) + " -> " +
            std::to_string(record.done);
  }
  if (record.error != HostError::None) {
    text += " -> ";
    text += hostErrorName(record.error);
  }
  return text;
}

// The file must match the logged name exactly. Failed calls count too, injected failures among
// them.
std::size_t RecordingHost::count(HostCall call, std::string_view file) const {
  return static_cast<std::size_t>(std::count_if(
      log_.begin(), log_.end(),
      [&](const CallRecord& r) { return r.call == call && r.file == file; }));
}

// Returns an index rather than a reference, since a later push_back can move the records.
std::size_t RecordingHost::begin(HostCall call, std::string file,
                                 std::size_t count) {
  log_.push_back({call, std::move(file), count});
  return log_.size() - 1;
}

HostStatus RecordingHost::finish(std::size_t index, HostStatus status,
                                 std::size_t done) {
  log_[index].error = status.error();
  log_[index].done = done;
  return status;
}

// "?" stands for a handle that was not opened through this host or has been closed.
std::string RecordingHost::nameOf(Handle handle) const {
  const auto found = names_.find(handle);
  return found == names_.end() ? "?" : found->second;
}

void RecordingHost::opened(const HostStatus& status, std::string_view name,
                           const Handle* handle) {
  if (status.ok()) names_[*handle] = std::string(name);
}

std::optional<std::string> RecordingHost::workingDirectory() {
  const std::size_t at = begin(HostCall::WorkingDirectory, "");
  // A failing lookup: the working directory is gone.
  if (const Injection i = inject(log_[at]); i.fail) {
    finish(at, i.error);
    return std::nullopt;
  }
  std::optional<std::string> cwd = ForwardingHost::workingDirectory();
  // A real failure carries no error code, so it is logged as PathNotFound.
  finish(at, cwd ? HostError::None : HostError::PathNotFound);
  return cwd;
}

HostStatus RecordingHost::openRead(const std::string& path, Handle* handle) {
  const std::size_t at = begin(HostCall::OpenRead, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  HostStatus error = ForwardingHost::openRead(path, handle);
  opened(error, path, handle);
  return finish(at, std::move(error));
}

HostStatus RecordingHost::openWrite(const std::string& path, Handle* handle) {
  const std::size_t at = begin(HostCall::OpenWrite, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  HostStatus error = ForwardingHost::openWrite(path, handle);
  opened(error, path, handle);
  return finish(at, std::move(error));
}

HostStatus RecordingHost::createFile(const std::string& path) {
  const std::size_t at = begin(HostCall::CreateFile, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::createFile(path));
}

HostStatus RecordingHost::openDevice(const std::string& path,
                                     const DeviceOpen& how, Handle* handle) {
  const std::size_t at = begin(HostCall::OpenDevice, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  HostStatus error = ForwardingHost::openDevice(path, how, handle);
  opened(error, path, handle);
  return finish(at, std::move(error));
}

HostStatus RecordingHost::setRawMode(Handle handle) {
  const std::size_t at = begin(HostCall::SetRawMode, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::setRawMode(handle));
}

HostStatus RecordingHost::read(Handle handle, std::uint8_t* buffer,
                               std::size_t count, std::size_t* got) {
  const std::size_t at = begin(HostCall::Read, nameOf(handle), count);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  HostStatus error = ForwardingHost::read(handle, buffer, count, got);
  const std::size_t done = error.ok() ? *got : 0;
  return finish(at, std::move(error), done);
}

HostStatus RecordingHost::write(Handle handle, const std::uint8_t* bytes,
                                std::size_t count, std::size_t* taken) {
  const std::size_t at = begin(HostCall::Write, nameOf(handle), count);
  const Injection i = inject(log_[at]);
  if (i.fail && !i.shortWrite) return finish(at, i.error);
  HostStatus error = ForwardingHost::write(
      handle, bytes, i.shortWrite ? count / 2 : count, taken);
  const std::size_t done = *taken;
  return finish(at, std::move(error), done);
}

HostStatus RecordingHost::byteWaiting(Handle handle, bool* waiting) {
  const std::size_t at = begin(HostCall::ByteWaiting, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::byteWaiting(handle, waiting));
}

HostStatus RecordingHost::truncateHere(Handle handle) {
  const std::size_t at = begin(HostCall::TruncateHere, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::truncateHere(handle));
}

HostStatus RecordingHost::seekEnd(Handle handle) {
  const std::size_t at = begin(HostCall::SeekEnd, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::seekEnd(handle));
}

HostStatus RecordingHost::lockFile(Handle handle) {
  const std::size_t at = begin(HostCall::LockFile, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::lockFile(handle));
}

HostStatus RecordingHost::close(Handle handle) {
  const std::size_t at = begin(HostCall::Close, nameOf(handle));
  const Injection i = inject(log_[at]);
  // The handle is released whatever the outcome, as on POSIX.
  HostStatus error = ForwardingHost::close(handle);
  names_.erase(handle);
  return finish(at, i.fail ? HostStatus(i.error) : std::move(error));
}

HostStatus RecordingHost::fileFacts(Handle handle, FileFacts* facts) {
  const std::size_t at = begin(HostCall::FileFacts, nameOf(handle));
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::fileFacts(handle, facts));
}

HostStatus RecordingHost::pathFacts(const std::string& path, FileFacts* facts) {
  const std::size_t at = begin(HostCall::PathFacts, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::pathFacts(path, facts));
}

HostStatus RecordingHost::createNew(const std::string& stem,
                                    const FileFacts* like, Handle* handle,
                                    std::string* made) {
  const std::size_t at = begin(HostCall::CreateNew, stem);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  HostStatus error = ForwardingHost::createNew(stem, like, handle, made);
  opened(error, error.ok() ? *made : stem, handle);
  return finish(at, std::move(error));
}

HostStatus RecordingHost::replaceFile(const std::string& from,
                                      const std::string& to) {
  const std::size_t at = begin(HostCall::ReplaceFile, to);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::replaceFile(from, to));
}

HostStatus RecordingHost::removeNew(const std::string& path) {
  const std::size_t at = begin(HostCall::RemoveNew, path);
  if (const Injection i = inject(log_[at]); i.fail) return finish(at, i.error);
  return finish(at, ForwardingHost::removeNew(path));
}

}  // namespace brinmoss
