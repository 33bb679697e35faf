// For tests, never in the program: a host that passes every call to
// another host and keeps a structured log of the file and device calls: which
// call, on which file, how many bytes, with what outcome. Console, clock and
// process calls are not logged.
//
// A file is named by the host path given to the open ("scores.ans",
// "/dev/lp0"), which every later call on its handle carries. Of the file
// system's questions only the working directory is logged: it is the one
// whose answer can be "none".
#ifndef BRINMOSS_HOST_RECORDING_HOST_H_
#define BRINMOSS_HOST_RECORDING_HOST_H_

#include <map>
#include <string>
#include <vector>

#include "host/forwarding_host.h"

namespace brinmoss {

enum class HostCall : std::uint8_t {
  WorkingDirectory,
  OpenRead,
  OpenWrite,
  CreateFile,
  OpenDevice,
  SetRawMode,
  Read,
  Write,
  ByteWaiting,
  TruncateHere,
  SeekEnd,
  LockFile,
  Close,
  FileFacts,
  PathFacts,
  CreateNew,
  ReplaceFile,
  RemoveNew,
};

// "openWrite", "seekEnd", ...
const char* hostCallName(HostCall call);

struct CallRecord {
  HostCall call;
  std::string file;
  std::size_t count = 0;  // bytes asked for (read) or handed over (write)
  std::size_t done = 0;   // bytes given (read) or taken (write)
  HostError error = HostError::None;
};

// "write scores.ans 512 -> 512", "openRead roster.txt -> FileNotFound".
std::string describe(const CallRecord& record);
// A short stable name ("PathNotFound"), for test messages.
const char* hostErrorName(HostError error);

class RecordingHost : public ForwardingHost {
 public:
  explicit RecordingHost(Host& base) : ForwardingHost(base) {}

  const std::vector<CallRecord>& log() const { return log_; }
  // How many logged calls are `call` on `file`.
  std::size_t count(HostCall call, std::string_view file) const;

  std::optional<std::string> workingDirectory() override;
  HostStatus openRead(const std::string& path, Handle* handle) override;
  HostStatus openWrite(const std::string& path, Handle* handle) override;
  HostStatus createFile(const std::string& path) override;
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override;
  HostStatus setRawMode(Handle handle) override;
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override;
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override;
  HostStatus byteWaiting(Handle handle, bool* waiting) override;
  HostStatus truncateHere(Handle handle) override;
  HostStatus seekEnd(Handle handle) override;
  HostStatus lockFile(Handle handle) override;
  HostStatus close(Handle handle) override;
  HostStatus fileFacts(Handle handle, FileFacts* facts) override;
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override;
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override;
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override;
  HostStatus removeNew(const std::string& path) override;

 protected:
  // What a decorator makes of a call before it reaches the base host.
  struct Injection {
    bool fail = false;
    HostError error = HostError::None;
    bool shortWrite = false;  // a write takes half of what it is given
  };
  // Called for every logged call, the record already in the log (its
  // outcome not yet known). No injection here.
  virtual Injection inject(const CallRecord&) { return {}; }

 private:
  // Logs the start of a call; returns its index in the log.
  std::size_t begin(HostCall call, std::string file, std::size_t count = 0);
  HostStatus finish(std::size_t index, HostStatus status, std::size_t done = 0);
  std::string nameOf(Handle handle) const;
  void opened(const HostStatus& status, std::string_view name,
              const Handle* handle);

  std::vector<CallRecord> log_;
  std::map<Handle, std::string> names_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_RECORDING_HOST_H_
