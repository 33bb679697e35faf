// An in-memory host for tests: a plain file system of files, directories
// and device nodes in a map, a console that records every byte, and a
// clock and keys that the test sets. It knows no DOS rule: it opens the
// host paths it is given, as the real hosts do. Devices are nodes at their
// POSIX paths (/dev/null is there from the start; the test adds /dev/lp0,
// /dev/ttyS0, /dev/tty ... as it needs them). A RecordingHost over it logs
// the calls.
//
// With `flavor` Windows it answers the name rules' questions as a Windows
// file system would (paths like "C:\BBS" and "\server\share\door",
// compared without regard to case), for tests of the names alone.
#ifndef BRINMOSS_HOST_MEM_HOST_H_
#define BRINMOSS_HOST_MEM_HOST_H_

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace brinmoss {

class MemHost : public Host {
 public:
  struct Node {
    bool directory = false;
    bool readOnly = false;  // a directory: no new entries
    std::uint32_t links = 1;
    bool foreignOwner = false;  // an owner or group the run cannot give
    bool heldOpen = false;      // open elsewhere without delete sharing
    bool device = false;        // a character device: reads take `input`
    std::string data;           // a file's bytes; what a device was given
    std::string input;
    std::size_t inputPos = 0;
  };

  MemHost();

  // `path` behind the directory `cwd` (unless it begins with '/'), with
  // "." and ".." taken off lexically: the in-memory tree has no links.
  // Backslashes separate too.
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
  std::map<std::string, std::string> environment;
  NameFlavor flavor = NameFlavor::Posix;
  // Windows only: each drive's current directory ("D:\WORK").
  std::map<char, std::string> driveDirectories;
  // Windows only: folders whose real path (links resolved) is another
  // drive's, a folder a drive letter stands for ({"D:\BBS", "X:"}: the
  // real path of D:\BBS\DOOR is X:\DOOR).
  std::vector<std::pair<std::string, std::string>> realNames;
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
  // Seconds the in-memory local time is ahead of UTC (0: it is UTC).
  int zoneOffset = 0;
  unsigned hostVersion = 0x0A00;
  std::size_t maxHandles = 8;
  std::optional<std::size_t> diskFree;    // bytes a disk still takes
  std::set<std::string> lockedElsewhere;  // files another run has locked
  // The system's words that every failure of this host carries.
  std::string words;
  std::size_t openHandles() const { return handles_.size(); }

  NameFlavor nameFlavor() override { return flavor; }
  std::vector<std::pair<std::string, std::string>> variables(
      std::string_view prefix) override;
  std::optional<std::string> workingDirectory() override;
  std::optional<std::string> realDirectory(const std::string& path) override;
  PathKind kindOf(const std::string& path) override;
  std::vector<std::string> entries(const std::string& dir) override;
  std::optional<std::string> driveDirectory(char drive) override;
  HostStatus openRead(const std::string& path, Handle* handle) override;
  HostStatus openWrite(const std::string& path, Handle* handle) override;
  HostStatus createFile(const std::string& path) override;
  HostStatus openDevice(const std::string& path, const DeviceOpen& how,
                        Handle* handle) override;
  FileKind fileKind(Handle handle) override;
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
  HostStatus linkTarget(const std::string& path, std::string* target) override {
    *target = path;
    return {};
  }
  // One run: the new file is `stem` itself, or `stem` and ".2", ".3", ...
  // where that is taken.
  HostStatus createNew(const std::string& stem, const FileFacts* like,
                       Handle* handle, std::string* made) override;
  // Every file named `stem` and more that no handle holds.
  void removeLeftovers(const std::string& stem) override;
  // The file at `to`, when replaced, lives on for its open handles alone.
  HostStatus replaceFile(const std::string& from,
                         const std::string& to) override;
  HostStatus removeNew(const std::string& path) override;
  bool runByAdministrator() override { return false; }
  HostStatus checkPath(const std::string&) override { return {}; }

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
    std::string path;  // as opened
  };
  // `path` made absolute and without "." and ".."; on a Windows flavour
  // the node key of a Windows path.
  std::string absolute(const std::string& path) const;
  // The node at `path`, or why there is none.
  HostError lookUp(const std::string& path, Node** node);
  HostStatus addHandle(Node* node, const std::string& path, Handle* handle);
  // `error` (a failure unless None) of `action` on `path`, in `words`.
  HostStatus failedOn(HostError error, HostAction action,
                      const std::string& path);

  FileFacts factsOf(const Node& node) const;

  std::map<std::string, Node> nodes_;
  // Files replaced or removed while a handle was open on them.
  std::deque<Node> orphans_;
  std::map<Handle, Open> handles_;
  Handle nextHandle_ = 0;  // as on Windows, 0 is a handle like any other

 public:
  // The device that is the host's console, if any.
  std::string consoleDevice;
  bool isConsoleDevice(Handle handle) override;
};

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_MEM_HOST_H_
