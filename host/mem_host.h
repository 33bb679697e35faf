// An in-memory host for tests: files, directories and device nodes in a
// map, a console that records every byte, and a clock and keys that the
// test sets. Names go through the same rules as on a POSIX host
// (host/dos_names.h): drives and device overrides come from `variables`,
// DOS device names and named devices open the device nodes at their POSIX
// paths (/dev/null is there from the start; the test adds /dev/lp0,
// /dev/ttyS0, /dev/tty ... as it needs them). A RecordingHost over it logs
// the calls.
#ifndef BRINMOSS_HOST_MEM_HOST_H_
#define BRINMOSS_HOST_MEM_HOST_H_

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "host/host.h"

namespace brinmoss {

class MemHost : public Host, private FileSystemView {
 public:
  struct Node {
    bool directory = false;
    bool readOnly = false;
    bool device = false;  // a character device: reads take `input`
    std::string data;     // a file's bytes; what a device was given
    std::string input;
    std::size_t inputPos = 0;
  };

  MemHost();

  // `path` behind the directory `cwd` (unless it begins with '/'), with
  // "." and ".." taken off lexically: the in-memory tree has no links.
  static std::string absolutePath(const std::string& cwd,
                                  const std::string& path);

  // Paths are absolute with '/' separators; parents are made as needed.
  void addFile(const std::string& path, std::string data);
  void addDirectory(const std::string& path);
  void addDevice(const std::string& path, std::string input = "");
  bool exists(const std::string& path) const;
  // The bytes of a file, or of what a device was given.
  const std::string& file(const std::string& path) const;
  Node& node(const std::string& path) { return nodes_.at(path); }

  // The working directory; when no directory of that path exists, the
  // working directory is gone.
  std::string cwd = "/work";
  // The environment: BRINMOSS_DRIVE_<letter>, BRINMOSS_DEVICE_<NAME>.
  std::map<std::string, std::string> variables;
  std::string console;  // standard output
  bool stdinConsole = false;
  bool stdoutConsole = false;
  std::string keys;                        // keys waiting
  std::vector<std::string> events;         // clear, pause, discard, key, break
  std::deque<ClockInstant> clockReadings;  // each read takes the next
  ClockInstant clock{946684800, 0};  // after the queue: 01-01-2000 00:00:00
  // The instant whose UTC date and time are `fields`, with `hundredths`:
  // the in-memory host's local time is UTC.
  static ClockInstant at(const ClockReading& fields, int hundredths = 0);
  unsigned hostVersion = 0x0A00;
  std::size_t maxHandles = 8;
  std::optional<std::size_t> diskFree;    // bytes a disk still takes
  std::set<std::string> lockedElsewhere;  // files another run has locked
  std::size_t openHandles() const { return handles_.size(); }

  HostError nameView(std::string_view name, DirectoryView* view) override;
  HostError openRead(std::string_view name, Handle* handle) override;
  HostError openWrite(std::string_view name, Handle* handle) override;
  HostError createFile(std::string_view name) override;
  HostError openDevice(Device device, std::string_view options, bool forOutput,
                       Handle* handle) override;
  HostError isCharDevice(Handle handle, bool* isDevice) override;
  HostError setRawMode(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t count,
                 std::size_t* got) override;
  HostError write(Handle handle, const std::uint8_t* bytes, std::size_t count,
                  std::size_t* taken) override;
  HostError byteWaiting(Handle handle, bool* waiting) override;
  HostError truncateHere(Handle handle) override;
  HostError seekEnd(Handle handle) override;
  HostError lockFile(Handle handle) override;
  HostError close(Handle handle) override;
  std::string hostPath(std::string_view name) override;
  std::string lastFailure() override { return ""; }

  void writeConsole(std::string_view bytes) override { console += bytes; }
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void clearScreen() override { events.push_back("clear"); }
  void shortPause() override { events.push_back("pause"); }
  void discardKeys() override;
  void readKey() override;
  ClockInstant readClock() override;
  ClockReading localTime(std::int64_t seconds) override;
  unsigned version() override { return hostVersion; }
  void disableBreak() override { events.push_back("break off"); }
  void restoreBreak() override { events.push_back("break restored"); }

 private:
  struct Open {
    Node* node;
    std::size_t pos = 0;
  };
  NameFlavor flavor() const override { return NameFlavor::Posix; }
  std::optional<std::string> variable(const std::string& name) override;
  std::optional<std::string> realDirectory(const std::string& path) override;
  std::optional<std::string> workingDirectory() override;
  PathKind kindOf(const std::string& path) override;
  std::vector<std::string> entries(const std::string& dir) override;
  std::optional<std::string> driveDirectory(char) override {
    return std::nullopt;
  }

  // `path` made absolute and without "." and "..".
  std::string absolute(const std::string& path) const {
    return absolutePath(cwd, path);
  }
  // The node path a name opens, or the refusal.
  HostError lookUp(std::string_view name, bool forOutput, std::string* path,
                   bool* device);
  HostError addHandle(Node* node, Handle* handle);

  std::map<std::string, Node> nodes_;
  std::map<Handle, Open> handles_;
  Handle nextHandle_ = 0;  // as on Windows, 0 is a handle like any other

 public:
  // The device that is the host's console, if any.
  std::string consoleDevice;
  bool isConsoleDevice(Handle handle) override;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_MEM_HOST_H_
