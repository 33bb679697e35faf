// A host that passes every call to another host unchanged. Decorators
// (the recording and fault-injecting hosts, test hosts) derive from it and
// override only the calls they change.
#ifndef BRINMOSS_HOST_FORWARDING_HOST_H_
#define BRINMOSS_HOST_FORWARDING_HOST_H_

#include <functional>
#include <utility>

#include "host/host.h"

namespace brinmoss {

// Each override makes one call of the same name on the wrapped host and hands back what that
// returns, so the only state here is the reference to that host. A handle filled in by openRead,
// openWrite, openDevice or createNew comes from the wrapped host and goes back to it untranslated
// in later calls. A call that the wrapped host makes on itself does not pass through a derived
// class's overrides: a decorator sees only the calls made through it.
class ForwardingHost : public Host {
 public:
  // Keeps a reference, not a copy, so the wrapped host must outlive this object.
  explicit ForwardingHost(Host& base) : base_(base) {}

  NameFlavor nameFlavor() override { return base_.nameFlavor(); }
  std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) override {
    return base_.variables(prefix);
  }
  std::optional<std::string> workingDirectory() override {
    return base_.workingDirectory();
  }
  std::optional<std::string> realDirectory(const std::string& path) override {
    return base_.realDirectory(path);
  }
  PathKind kindOf(const std::string& path) override {
    return base_.kindOf(path);
  }
  std::vector<std::string> entries(const std::string& dir) override {
    return base_.entries(dir);
  }
  std::optional<std::string> driveDirectory(char drive) override {
    return base_.driveDirectory(drive);
  }
  HostStatus openRead(const std::string& path, Handle* handle) override {
    return base_.openRead(path, handle);
  }
  // The host below waits for locks, so it is the one told.
  void setLockWaitNotice(std::function<void()> notice) override {
    // The callable arrives by value and is moved on. An override that also needs it must copy it
    // before passing it down.
    base_.setLockWaitNotice(std::move(notice));
  }
  HostStatus openWrite(const std::string& path, Handle* handle) override {
    return base_.openWrite(path, handle);
  }
  HostStatus createFile(const std::string& path) override {
    return base_.createFile(path);
  }
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override {
    return base_.openDevice(path, how, handle);
  }
  FileKind fileKind(Handle handle) override { return base_.fileKind(handle); }
  bool isConsoleDevice(Handle handle) override {
    return base_.isConsoleDevice(handle);
  }
  HostStatus setRawMode(Handle handle) override {
    return base_.setRawMode(handle);
  }
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override {
    return base_.read(handle, buffer, count, got);
  }
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override {
    // One call, with no loop for the rest: if the wrapped host sets `taken` to 40 of a `count` of
    // 100, the caller gets that 40 and must deal with the other 60.
    return base_.write(handle, bytes, count, taken);
  }
  HostStatus byteWaiting(Handle handle, bool* waiting) override {
    return base_.byteWaiting(handle, waiting);
  }
  HostStatus truncateHere(Handle handle) override {
    return base_.truncateHere(handle);
  }
  HostStatus seekEnd(Handle handle) override { return base_.seekEnd(handle); }
  HostStatus lockFile(Handle handle) override { return base_.lockFile(handle); }
  // No list of open handles is kept here, so destroying this object closes none of them.
  HostStatus close(Handle handle) override { return base_.close(handle); }
  HostStatus fileFacts(Handle handle, FileFacts* facts) override {
    return base_.fileFacts(handle, facts);
  }
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override {
    return base_.pathFacts(path, facts);
  }
  HostStatus linkTarget(const std::string& path, std::string* target) override {
    return base_.linkTarget(path, target);
  }
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override {
    // A null `like` is passed on as it stands.
    return base_.createNew(stem, like, handle, made);
  }
  void removeLeftovers(const std::string& stem) override {
    base_.removeLeftovers(stem);
  }
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override {
    // Both parameters have the same type, so swapping them would still compile; keep the order.
    return base_.replaceFile(from, to);
  }
  HostStatus removeNew(const std::string& path) override {
    return base_.removeNew(path);
  }
  bool runByAdministrator() override { return base_.runByAdministrator(); }
  std::string argumentPath(std::string_view argument) override {
    return base_.argumentPath(argument);
  }
  HostStatus checkPath(const std::string& path) override {
    return base_.checkPath(path);
  }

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
    // A decorator that overrides readClock alone still gets the wrapped host's conversion here.
    return base_.localTime(seconds);
  }
  unsigned version() override { return base_.version(); }
  void disableBreak() override { base_.disableBreak(); }
  void restoreBreak() override { base_.restoreBreak(); }
  // The caller gets the wrapped host's own object, so calls on it bypass the decorator. To change
  // those answers, an override must return a different Diagnostics.
  Diagnostics& diagnostics() override { return base_.diagnostics(); }

 protected:
  // Lets an override reach the wrapped host; calling its own virtual method instead would re-enter
  // the override.
  Host& base() { return base_; }

 private:
  // A reference cannot be reseated, so the wrapped host stays the same for this object's whole
  // life.
  Host& base_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_FORWARDING_HOST_H_
