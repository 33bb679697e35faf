// A host that checks, after each of its calls, that no descriptor was
// left open: for the real-host tests of single calls and of whole runs.
#ifndef BRINMOSS_TESTS_DESCRIPTOR_CHECK_H_
#define BRINMOSS_TESTS_DESCRIPTOR_CHECK_H_

#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/forwarding_host.h"

namespace brinmoss::test {

// How many descriptors the process holds.
inline std::size_t openDescriptors() {
  // The iterator holds a descriptor of its own on the directory while it walks it, and that one is
  // listed too: with only 0, 1 and 2 open the result is 4. Every count carries the same extra one,
  // so comparisons between counts stay exact. Where /proc/self/fd cannot be opened, the iterator's
  // constructor throws.
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                    std::filesystem::directory_iterator()));
}

// A host that checks after each call that the process holds exactly the
// descriptors it held before, and one for each handle that is open.
class DescriptorCheck : public ForwardingHost {
 public:
  // Whatever the process holds at this moment, the base host's own descriptors included, counts as
  // expected from then on. A handle opened earlier and closed through this object would make later
  // counts one too low, and so be recorded.
  explicit DescriptorCheck(Host& base)
      : ForwardingHost(base), baseline_(openDescriptors()) {}
  // "after openWrite: 5 descriptors, 4 expected", one line a call.
  const std::vector<std::string>& leaks() const { return leaks_; }

  std::optional<std::string> workingDirectory() override {
    std::optional<std::string> cwd = base().workingDirectory();
    // The call reports no status, so a placeholder goes in and the returned one is dropped; only
    // the count matters.
    checked("workingDirectory", HostError::None);
    return cwd;
  }
  std::optional<std::string> realDirectory(const std::string& path) override {
    std::optional<std::string> real = base().realDirectory(path);
    checked("realDirectory", HostError::None);
    return real;
  }
  std::vector<std::string> entries(const std::string& dir) override {
    std::vector<std::string> names = base().entries(dir);
    checked("entries", HostError::None);
    return names;
  }
  HostStatus openRead(const std::string& path, Handle* handle) override {
    // The handle's address is passed on, not its value: the value is read inside opened(), when
    // the base call has surely filled it in.
    return opened("openRead", base().openRead(path, handle), handle);
  }
  HostStatus openWrite(const std::string& path, Handle* handle) override {
    return opened("openWrite", base().openWrite(path, handle), handle);
  }
  HostStatus createFile(const std::string& path) override {
    // No handle comes back, so the count must be unchanged: a descriptor used to make the file has
    // to be closed again by the time the call returns.
    return checked("createFile", base().createFile(path));
  }
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override {
    return opened("openDevice", base().openDevice(path, how, handle), handle);
  }
  HostStatus setRawMode(Handle handle) override {
    return checked("setRawMode", base().setRawMode(handle));
  }
  HostStatus read(Handle handle, std::uint8_t* buffer, std::size_t count,
                  std::size_t* got) override {
    return checked("read", base().read(handle, buffer, count, got));
  }
  HostStatus write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                   std::size_t* taken) override {
    return checked("write", base().write(handle, bytes, count, taken));
  }
  HostStatus byteWaiting(Handle handle, bool* waiting) override {
    return checked("byteWaiting", base().byteWaiting(handle, waiting));
  }
  HostStatus truncateHere(Handle handle) override {
    return checked("truncateHere", base().truncateHere(handle));
  }
  HostStatus seekEnd(Handle handle) override {
    return checked("seekEnd", base().seekEnd(handle));
  }
  HostStatus lockFile(Handle handle) override {
    return checked("lockFile", base().lockFile(handle));
  }
  HostStatus close(Handle handle) override {
    HostStatus error = base().close(handle);
    // Erased before the check, so that the expected count has already dropped by one.
    open_.erase(handle);  // released whatever the outcome
    return checked("close", std::move(error));
  }
  HostStatus fileFacts(Handle handle, FileFacts* facts) override {
    return checked("fileFacts", base().fileFacts(handle, facts));
  }
  HostStatus pathFacts(const std::string& path, FileFacts* facts) override {
    return checked("pathFacts", base().pathFacts(path, facts));
  }
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override {
    return opened("createNew", base().createNew(stem, like, handle, made),
                  handle);
  }
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override {
    return checked("replaceFile", base().replaceFile(from, to));
  }
  HostStatus removeNew(const std::string& path) override {
    return checked("removeNew", base().removeNew(path));
  }
  void clearScreen() override {
    base().clearScreen();
    checked("clearScreen", HostError::None);
  }

 private:
  HostStatus opened(const char* call, HostStatus error, const Handle* handle) {
    // A failed open adds nothing, so a descriptor it leaves behind shows up as one too many: with
    // a baseline of 4 and no open handles, 5 are found where 4 are expected.
    if (error.ok()) open_.insert(*handle);
    return checked(call, std::move(error));
  }
  HostStatus checked(const char* call, HostStatus error) {
    const std::size_t now = openDescriptors();
    const std::size_t expected = baseline_ + open_.size();
    // Unequal in either direction: a descriptor closed behind a handle still listed as open is
    // recorded as well as one left over.
    if (now != expected) {
      // The baseline is not adjusted afterwards, so one lasting leak adds a line after each later
      // checked call; the first line names the call where it appeared.
      leaks_.push_back(std::string("after ") + call + ": " +
                       std::to_string(now) + " descriptors, " +
                       std::to_string(expected) + " expected");
    }
    // The base host's status passes through untouched even on a mismatch: a test learns of leaks
    // only by looking at leaks().
    return error;
  }

  std::size_t baseline_;
  // Handles from successful opens that have not been closed yet, each standing for exactly one
  // descriptor.
  std::set<Handle> open_;
  std::vector<std::string> leaks_;
};

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_DESCRIPTOR_CHECK_H_
