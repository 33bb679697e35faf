/*
 * Keeps a file system, its devices, the console keys and the clock in memory, so that a run can be
 * driven without the real machine. Nodes are stored under absolute paths; an open resolves its
 * name through lookUp or devicePath to a node, and addHandle ties a handle to it. Reads and writes
 * then go straight to that node, so two handles on one file see each other's bytes at once. File
 * positions belong to the handle, a device's input position to the node.
 */
#include "host/mem_host.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace brinmoss {

namespace {

// Expects an absolute path: "/a/b" gives "/a", and both "/a" and "/" give "/", which is where the
// upward walks stop.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

MemHost::MemHost() {
  nodes_["/"].directory = true;
  addDirectory(cwd);
  addDevice("/dev/null");
}

// Creates the parents first, down from "/". A node that exists already only gains the directory
// mark.
void MemHost::addDirectory(const std::string& path) {
  if (path != "/") addDirectory(parentOf(path));
  nodes_[path].directory = true;
}

void MemHost::addFile(const std::string& path, std::string data) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  // Clears flags left by an earlier node of this path. The assignment reuses the same object, so
  // handles already open on it see the new contents.
  node = Node{};
  node.data = std::move(data);
}

void MemHost::addDevice(const std::string& path, std::string input) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  node = Node{};
  node.device = true;
  node.input = std::move(input);
}

bool MemHost::exists(const std::string& path) const {
  return nodes_.count(path) != 0;
}

// For a device this is what was written to it. A path without a node makes at() throw.
const std::string& MemHost::file(const std::string& path) const {
  return nodes_.at(path).data;
}

// Resolves by text alone: "../a/./b" under "/work" becomes "/a/b". A ".." at the root is dropped,
// so the result never climbs above "/".
std::string MemHost::absolutePath(const std::string& cwd,
                                  const std::string& path) {
  const std::string full =
      !path.empty() && path.front() == '/' ? path : cwd + "/" + path;
  std::vector<std::string_view> parts;
  for (const std::string_view part : nameComponents(full)) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const std::string_view part : parts) out += "/" + std::string(part);
  return out.empty() ? "/" : out;
}

std::optional<std::string> MemHost::variable(const std::string& name) {
  const auto found = variables.find(name);
  // A variable set to nothing counts as unset.
  if (found == variables.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::optional<std::string> MemHost::realDirectory(const std::string& path) {
  const std::string full = absolute(path);
  const auto found = nodes_.find(full);
  if (found == nodes_.end() || !found->second.directory) return std::nullopt;
  return full;
}

std::optional<std::string> MemHost::workingDirectory() {
  return realDirectory(cwd);
}

PathKind MemHost::kindOf(const std::string& path) {
  const std::string full = absolute(path);
  if (nodes_.count(full) != 0) return PathKind::Present;
  // The nearest ancestor that exists decides: for "/a/b/c" with no "/a/b", a file at "/a" gives
  // NotADirectory and a directory there gives Missing.
  for (std::string up = parentOf(full);; up = parentOf(up)) {
    const auto found = nodes_.find(up);
    if (found != nodes_.end())
      return found->second.directory ? PathKind::Missing
                                     : PathKind::NotADirectory;
    if (up == "/") return PathKind::Missing;
  }
}

std::vector<std::string> MemHost::entries(const std::string& dir) {
  const std::string full = absolute(dir);
  // The root already ends in a slash; adding another would match no path.
  const std::string prefix = full == "/" ? "/" : full + "/";
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    // Takes direct children only: for "/a", "/a/b" gives "b", while "/a/b/c" has a further slash
    // and "/ab" lacks the prefix.
    if (path.size() > prefix.size() &&
        path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('/', prefix.size()) == std::string::npos)
      names.push_back(path.substr(prefix.size()));
  }
  return names;
}

// Once the name rules accept the name, path and device are filled in even when an error is
// returned; createFile needs both after FileNotFound. FileNotFound also promises that the parent
// is a directory.
HostError MemHost::lookUp(std::string_view name, bool forOutput,
                          std::string* path, bool* device) {
  const HostName looked = lookUpName(*this, name, forOutput);
  if (looked.error != HostError::None) return looked.error;
  *path = absolute(looked.path);
  *device = looked.device;
  const bool found = nodes_.count(*path) != 0;
  // A device name opens only a device node that exists.
  if (looked.device) return found ? HostError::None : HostError::UnknownUnit;
  const auto parent = nodes_.find(parentOf(*path));
  if (parent == nodes_.end() || !parent->second.directory) {
    return HostError::PathNotFound;
  }
  return found ? HostError::None : HostError::FileNotFound;
}

HostError MemHost::addHandle(Node* node, Handle* handle) {
  // The limit counts handles open now, so closing one makes room; numbers themselves only go up
  // and are not handed out again.
  if (handles_.size() >= maxHandles) return HostError::NoFreeHandle;
  *handle = nextHandle_++;
  handles_[*handle] = Open{node};
  return HostError::None;
}

HostError MemHost::nameView(std::string_view name, DirectoryView* view) {
  const DosName dos = viewName(*this, name);
  if (dos.error == HostError::None) *view = dos.count;
  return dos.error;
}

HostError MemHost::openRead(std::string_view name, Handle* handle) {
  std::string path;
  bool device = false;
  if (HostError error = lookUp(name, false, &path, &device);
      error != HostError::None) {
    return error;
  }
  // lookUp succeeds only for a node that exists, so at() finds it; directories pass lookUp too and
  // are refused here.
  Node& node = nodes_.at(path);
  if (node.directory) return HostError::AccessDenied;
  return addHandle(&node, handle);
}

HostError MemHost::openWrite(std::string_view name, Handle* handle) {
  std::string path;
  bool device = false;
  if (HostError error = lookUp(name, true, &path, &device);
      error != HostError::None) {
    return error;
  }
  Node& node = nodes_.at(path);
  if (node.directory || node.readOnly) return HostError::AccessDenied;
  return addHandle(&node, handle);
}

HostError MemHost::createFile(std::string_view name) {
  std::string path;
  bool device = false;
  const HostError error = lookUp(name, true, &path, &device);
  // Tested before the error, because lookUp succeeds for a device that exists.
  if (device) return HostError::UnknownUnit;  // a device is never created
  // Whatever is there already keeps its contents.
  if (error == HostError::None) return HostError::None;
  if (error != HostError::FileNotFound) return error;
  nodes_[path] = Node{};
  return HostError::None;
}

HostError MemHost::openDevice(Device device, std::string_view, bool forOutput,
                              Handle* handle) {
  // Only a directory is refused: a plain file at the device's path opens too, and isCharDevice
  // then tells it apart.
  auto found = nodes_.find(absolute(devicePath(*this, device, forOutput)));
  if (found == nodes_.end()) return HostError::UnknownUnit;
  if (found->second.directory) return HostError::AccessDenied;
  return addHandle(&found->second, handle);
}

HostError MemHost::isCharDevice(Handle handle, bool* isDevice) {
  *isDevice = handles_.at(handle).node->device;
  return HostError::None;
}

HostError MemHost::setRawMode(Handle) { return HostError::None; }

HostError MemHost::read(Handle handle, std::uint8_t* buffer, std::size_t count,
                        std::size_t* got) {
  Open& open = handles_.at(handle);
  Node& node = *open.node;
  std::string_view source = node.data;
  std::size_t* pos = &open.pos;
  // Input taken from a device is gone for later handles as well, since the position stays with the
  // node after a close.
  if (node.device) {
    source = node.input;
    pos = &node.inputPos;
  }
  // The inner min keeps the unsigned subtraction from wrapping when another handle has cut the
  // file: with 5 bytes, position 3 leaves 2 to read and position 7 leaves 0, the end of the data.
  const std::size_t n =
      std::min(count, source.size() - std::min(*pos, source.size()));
  std::copy_n(source.data() + *pos, n, buffer);
  *pos += n;
  *got = n;
  return HostError::None;
}

HostError MemHost::write(Handle handle, const std::uint8_t* bytes,
                         std::size_t count, std::size_t* taken) {
  Open& open = handles_.at(handle);
  Node& node = *open.node;
  std::size_t n = count;
  // With 3 bytes free, a write of 5 takes 3 and reports no error, the short write of a full disk.
  // Overwritten bytes use up space too, and devices use none.
  if (!node.device && diskFree) {
    n = std::min(n, *diskFree);
    *diskFree -= n;
  }
  if (node.device) {
    node.data.append(reinterpret_cast<const char*>(bytes), n);
  } else {
    // A position beyond the end leaves a gap, which resize fills with zero bytes.
    if (node.data.size() < open.pos + n) node.data.resize(open.pos + n);
    std::copy_n(bytes, n, node.data.begin() + static_cast<long>(open.pos));
    open.pos += n;
  }
  *taken = n;
  return HostError::None;
}

HostError MemHost::byteWaiting(Handle handle, bool* waiting) {
  const Node& node = *handles_.at(handle).node;
  *waiting = node.inputPos < node.input.size();
  return HostError::None;
}

HostError MemHost::truncateHere(Handle handle) {
  Open& open = handles_.at(handle);
  // Gives nothing back to diskFree. A position beyond the end lengthens the file instead.
  if (!open.node->device) open.node->data.resize(open.pos);
  return HostError::None;
}

HostError MemHost::seekEnd(Handle handle) {
  Open& open = handles_.at(handle);
  open.pos = open.node->data.size();
  return HostError::None;
}

// A handle knows its node but not its path, so the path is found by comparing node addresses. A
// path in lockedElsewhere is refused at once, without the wait; no lock is recorded otherwise.
HostError MemHost::lockFile(Handle handle) {
  const Node* locked = handles_.at(handle).node;
  for (const auto& [path, node] : nodes_) {
    if (&node == locked && lockedElsewhere.count(path) != 0)
      return HostError::SharingViolation;
  }
  return HostError::None;
}

HostError MemHost::close(Handle handle) {
  handles_.erase(handle);
  return HostError::None;
}

std::string MemHost::hostPath(std::string_view name) {
  return describeHostPath(*this, name);
}

void MemHost::discardKeys() {
  // Recorded before the clear, so the event shows which keys were lost: "ab" gives "discard ab".
  events.push_back("discard " + keys);
  keys.clear();
}

// Returns at once even when no key is queued.
void MemHost::readKey() {
  events.push_back("key");
  if (!keys.empty()) keys.erase(0, 1);
}

// Scripted readings are used up in order; after that the last one repeats.
ClockInstant MemHost::readClock() {
  if (clockReadings.empty()) return clock;
  clock = clockReadings.front();
  clockReadings.pop_front();
  return clock;
}

// The inverse of localTime, with no zone offset: 1970-01-02 00:00:01 gives 86401 seconds.
ClockInstant MemHost::at(const ClockReading& fields, int hundredths) {
  using namespace std::chrono;
  const sys_days day{year{fields.year} / fields.month / fields.day};
  const auto time = day + hours{fields.hour} + minutes{fields.minute} +
                    seconds{fields.second};
  return {time.time_since_epoch().count(), hundredths};
}

ClockReading MemHost::localTime(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds down before 1970 as well: -1 second is 23:59:59 on 1969-12-31, where truncation
  // would leave a negative time of day.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss ofDay{time - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(ofDay.hours().count()),
          static_cast<int>(ofDay.minutes().count()),
          static_cast<int>(ofDay.seconds().count())};
}

bool MemHost::isConsoleDevice(Handle handle) {
  // An unknown handle gives false rather than throwing, since this call cannot fail. Nodes are
  // compared by address, so the name used for the open does not matter.
  const auto open = handles_.find(handle);
  return open != handles_.end() && !consoleDevice.empty() &&
         nodes_.count(consoleDevice) != 0 &&
         open->second.node == &nodes_.at(consoleDevice);
}

}  // namespace brinmoss
