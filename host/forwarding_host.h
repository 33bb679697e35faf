// A host that passes every call to another host unchanged. Decorators
// (the recording and fault-injecting hosts, test hosts) derive from it and
// override only the calls they change.
#ifndef BRINMOSS_HOST_FORWARDING_HOST_H_
#define BRINMOSS_HOST_FORWARDING_HOST_H_

#include "host/host.h"

namespace brinmoss {

class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& base) : base_(base) {}

  HostError nameView(std::string_view name, DirectoryView* view) override {
    return base_.nameView(name, view);
  }
  HostError openRead(std::string_view name, Handle* handle) override {
    return base_.openRead(name, handle);
  }
  HostError openWrite(std::string_view name, Handle* handle) override {
    return base_.openWrite(name, handle);
  }
  HostError createFile(std::string_view name) override {
    return base_.createFile(name);
  }
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override {
    return base_.openDevice(device, options, forOutput, handle);
  }
  HostError isCharDevice(Handle handle, bool* isDevice) override {
    return base_.isCharDevice(handle, isDevice);
  }
  bool isConsoleDevice(Handle handle) override {
    return base_.isConsoleDevice(handle);
  }
  HostError setRawMode(Handle handle) override {
    return base_.setRawMode(handle);
  }
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override {
    return base_.read(handle, buffer, count, got);
  }
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override {
    return base_.write(handle, bytes, count, taken);
  }
  HostError byteWaiting(Handle handle, bool* waiting) override {
    return base_.byteWaiting(handle, waiting);
  }
  HostError truncateHere(Handle handle) override {
    return base_.truncateHere(handle);
  }
  HostError seekEnd(Handle handle) override { return base_.seekEnd(handle); }
  HostError lockFile(Handle handle) override { return base_.lockFile(handle); }
  HostError close(Handle handle) override { return base_.close(handle); }
  std::string hostPath(std::string_view name) override {
    return base_.hostPath(name);
  }
  std::string lastFailure() override { return base_.lastFailure(); }

  void writeConsole(std::string_view bytes) override {
    base_.writeConsole(bytes);
  }
  bool stdinIsConsole() override { return base_.stdinIsConsole(); }
  bool stdoutIsConsole() override { return base_.stdoutIsConsole(); }
  void clearScreen() override { base_.clearScreen(); }
  void shortPause() override { base_.shortPause(); }
  void discardKeys() override { base_.discardKeys(); }
  void readKey() override { base_.readKey(); }
  ClockInstant readClock() override { return base_.readClock(); }
  ClockReading localTime(std::int64_t seconds) override {
    return base_.localTime(seconds);
  }
  unsigned version() override { return base_.version(); }
  void disableBreak() override { base_.disableBreak(); }
  void restoreBreak() override { base_.restoreBreak(); }

 protected:
  Host& base() { return base_; }

 private:
  Host& base_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_FORWARDING_HOST_H_
