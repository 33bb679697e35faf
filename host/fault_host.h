// A host that passes every call to another host but makes the Nth file or
// device call fail: once (transient) or from then on (persistent), with a
// chosen HostError, or as a short write that takes half of what it is
// given. Calls are counted from 1; console, clock and process calls are
// never counted and never fail.
#ifndef BRINMOSS_HOST_FAULT_HOST_H_
#define BRINMOSS_HOST_FAULT_HOST_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace brinmoss {

class FaultHost : public Host {
 public:
  struct Fault {
    std::size_t at = 0;  // 0: no fault
    HostError error = HostError::IoFailed;
    bool persistent = false;
    bool shortWrite = false;  // on a write: take half, report no error
  };

  struct Call {
    const char* name;
    Handle handle;  // -1 for calls without one
  };

  explicit FaultHost(Host& base) : base_(base) {}

  void arm(const Fault& fault) { fault_ = fault; }
  std::size_t calls() const { return calls_; }
  // Every counted call, in order; the Nth is log()[N - 1].
  const std::vector<Call>& log() const { return log_; }
  bool fired() const { return fired_; }
  // The name of the call that failed ("write"), or "".
  const std::string& firedCall() const { return firedCall_; }

  HostError currentDirectory(char drive, std::string* dir) override;
  HostError openRead(std::string_view name, Handle* handle) override;
  HostError openWrite(std::string_view name, Handle* handle) override;
  HostError createFile(std::string_view name) override;
  HostError openDevice(DeviceName device, std::string_view options,
                       bool forOutput, Handle* handle) override;
  HostError isCharDevice(Handle handle, bool* isDevice) override;
  HostError setRawMode(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override;
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override;
  HostError byteWaiting(Handle handle, bool* waiting) override;
  HostError truncateHere(Handle handle) override;
  HostError seekEnd(Handle handle) override;
  HostError close(Handle handle) override;

  void writeConsole(std::string_view bytes) override {
    base_.writeConsole(bytes);
  }
  bool stdinIsConsole() override { return base_.stdinIsConsole(); }
  bool stdoutIsConsole() override { return base_.stdoutIsConsole(); }
  void clearScreen() override { base_.clearScreen(); }
  void shortPause() override { base_.shortPause(); }
  void discardKeys() override { base_.discardKeys(); }
  void readKey() override { base_.readKey(); }
  ClockReading readClock() override { return base_.readClock(); }
  unsigned version() override { return base_.version(); }
  void disableBreak() override { base_.disableBreak(); }
  void restoreBreak() override { base_.restoreBreak(); }

 private:
  // True when this call is to fail; counts it.
  bool failing(const char* call, Handle handle = -1);

  Host& base_;
  Fault fault_;
  std::size_t calls_ = 0;
  bool fired_ = false;
  std::string firedCall_;
  std::vector<Call> log_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_FAULT_HOST_H_
