#include "host/mem_host.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace brinmoss {

namespace {

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

MemHost::MemHost() {
  nodes_["/"].directory = true;
  addDirectory(cwd);
}

void MemHost::addDirectory(const std::string& path) {
  if (path != "/") addDirectory(parentOf(path));
  nodes_[path].directory = true;
}

void MemHost::addFile(const std::string& path, std::string data) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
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

const std::string& MemHost::file(const std::string& path) const {
  return nodes_.at(path).data;
}

HostError MemHost::resolve(std::string_view name, std::string* path) const {
  std::string base = cwd;
  std::string rest(name);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (rest.size() >= 2 && rest[1] == ':') {
    const auto drive = drives.find(static_cast<char>(std::toupper(rest[0])));
    if (drive == drives.end()) return HostError::UnknownUnit;
    base = drive->second;
    rest = rest.substr(2);
  }
  if (!rest.empty() && rest[0] == '/') base = "/";
  std::vector<std::string> parts;
  std::string full = base + "/" + rest;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == '/') {
      const std::string part = full.substr(start, i - start);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = i + 1;
    }
  }
  path->clear();
  for (const std::string& part : parts) *path += "/" + part;
  if (path->empty()) *path = "/";
  return HostError::None;
}

HostError MemHost::lookUp(std::string_view name, std::string* path) const {
  if (HostError error = resolve(name, path); error != HostError::None) {
    return error;
  }
  const auto parent = nodes_.find(parentOf(*path));
  if (parent == nodes_.end() || !parent->second.directory) {
    return HostError::PathNotFound;
  }
  return nodes_.count(*path) ? HostError::None : HostError::FileNotFound;
}

HostError MemHost::addHandle(Node* node, Handle* handle) {
  if (handles_.size() >= maxHandles) return HostError::NoFreeHandle;
  *handle = nextHandle_++;
  handles_[*handle] = Open{node};
  return HostError::None;
}

HostError MemHost::currentDirectory(char drive, DirectoryView* dir) {
  if (drive != 0) {
    const auto found = drives.find(drive);
    if (found == drives.end()) return HostError::UnknownUnit;
    const auto root = nodes_.find(found->second);
    if (root == nodes_.end() || !root->second.directory)
      return HostError::UnknownUnit;
    dir->shown = std::string(1, drive) + ":\\";
    dir->depth = 0;
    return HostError::None;
  }
  // The mapped drive with the longest root that holds the directory.
  dir->shown = "C:\\";
  std::size_t longest = 0;
  for (const auto& [letter, root] : drives) {
    const bool inside =
        cwd == root ||
        (cwd.compare(0, root.size(), root) == 0 && cwd[root.size()] == '/');
    if (inside && root.size() > longest) {
      longest = root.size();
      std::string below = cwd.substr(root.size());
      std::replace(below.begin(), below.end(), '/', '\\');
      if (!below.empty()) below.erase(0, 1);
      dir->shown = std::string(1, letter) + ":\\" + below;
    }
  }
  dir->depth =
      static_cast<std::size_t>(std::count(cwd.begin(), cwd.end(), '/'));
  if (cwd == "/") dir->depth = 0;
  return HostError::None;
}

HostError MemHost::openRead(std::string_view name, Handle* handle) {
  std::string path;
  if (HostError error = lookUp(name, &path); error != HostError::None) {
    return error;
  }
  Node& node = nodes_.at(path);
  if (node.directory) return HostError::AccessDenied;
  return addHandle(&node, handle);
}

HostError MemHost::openWrite(std::string_view name, Handle* handle) {
  std::string path;
  if (HostError error = lookUp(name, &path); error != HostError::None) {
    return error;
  }
  Node& node = nodes_.at(path);
  if (node.directory || node.readOnly) return HostError::AccessDenied;
  return addHandle(&node, handle);
}

HostError MemHost::createFile(std::string_view name) {
  std::string path;
  const HostError error = lookUp(name, &path);
  if (error == HostError::None) return HostError::None;
  if (error != HostError::FileNotFound) return error;
  nodes_[path] = Node{};
  return HostError::None;
}

HostError MemHost::openDevice(Device device, std::string_view, bool,
                              Handle* handle) {
  auto found = devices.find(device);
  if (found == devices.end()) return HostError::UnknownUnit;
  found->second.device = true;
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
  if (node.device) {
    source = node.input;
    pos = &node.inputPos;
  }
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
  if (!node.device && diskFree) {
    n = std::min(n, *diskFree);
    *diskFree -= n;
  }
  if (node.device) {
    node.data.append(reinterpret_cast<const char*>(bytes), n);
  } else {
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
  if (!open.node->device) open.node->data.resize(open.pos);
  return HostError::None;
}

HostError MemHost::seekEnd(Handle handle) {
  Open& open = handles_.at(handle);
  open.pos = open.node->data.size();
  return HostError::None;
}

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
  std::string path;
  if (resolve(name, &path) != HostError::None) return std::string(name);
  return path;
}

void MemHost::discardKeys() {
  events.push_back("discard " + keys);
  keys.clear();
}

void MemHost::readKey() {
  events.push_back("key");
  if (!keys.empty()) keys.erase(0, 1);
}

ClockInstant MemHost::readClock() {
  if (clockReadings.empty()) return clock;
  clock = clockReadings.front();
  clockReadings.pop_front();
  return clock;
}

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
  const auto open = handles_.find(handle);
  return open != handles_.end() && !consoleDevice.empty() &&
         nodes_.count(consoleDevice) != 0 &&
         open->second.node == &nodes_.at(consoleDevice);
}

}  // namespace brinmoss
