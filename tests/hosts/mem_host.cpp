/*
 * Keeps a whole file system in one ordered map from absolute path to node, and lets open handles
 * point straight at the nodes. A call that takes a path turns it into a map key with absolute();
 * opening then registers the node with addHandle(), and reads, writes and seeks work from the
 * handle alone. Map nodes keep their address until erased, so replaceFile() and removeNew()
 * repoint handles before they erase a node. Tests set the public fields, such as disk space,
 * handle limit and clock queue, before the calls that use them.
 */
#include "tests/hosts/mem_host.h"

#include <algorithm>
#include <vector>

#include "host/host_path.h"
#include "textio/value_text.h"

namespace brinmoss {

namespace {

// Its paths are absolute, by '/'.
std::string parentOf(const std::string& path) {
  return folderOf(path, NameFlavor::Posix);
}

}  // namespace

MemHost::MemHost() {
  nodes_["/"].directory = true;
  // cwd still holds its initial value here. A test that changes it later must add that directory
  // too, or workingDirectory() finds none.
  addDirectory(cwd);
  addDevice("/dev/null");
}

void MemHost::addDirectory(const std::string& path) {
  // Parents come first, up to the root. Only the directory flag is set, so a node that exists
  // keeps its other fields, such as readOnly.
  if (path != "/") addDirectory(parentOf(path));
  nodes_[path].directory = true;
}

void MemHost::addFile(const std::string& path, std::string data) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  // Assigning over the node clears old flags and bytes but keeps its address, so handles already
  // open on it stay valid.
  node = Node{};
  node.data = std::move(data);
}

void MemHost::addDevice(const std::string& path, std::string input) {
  addDirectory(parentOf(path));
  Node& node = nodes_[path];
  node = Node{};
  node.device = true;
  // What reads will return is kept apart from data, which starts empty and gathers only what is
  // written to the device.
  node.input = std::move(input);
}

bool MemHost::exists(const std::string& path) const {
  return nodes_.count(path) != 0;
}

// The path must be the exact node key, since absolute() is not applied; an unknown key makes at()
// throw.
const std::string& MemHost::file(const std::string& path) const {
  return nodes_.at(path).data;
}

std::string MemHost::absolutePath(const std::string& cwd,
                                  const std::string& path) {
  const std::string full =
      !path.empty() && path.front() == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs one step past the end, so the last part is closed without a trailing separator.
  // With cwd "/work", "..\x/./y" gives "/x/y".
  for (std::size_t i = 0; i <= full.size(); ++i) {
    if (i < full.size() && full[i] != '/' && full[i] != '\\') continue;
    const std::string part = full.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has nothing to take off and is ignored: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string MemHost::absolute(const std::string& path) const {
  if (flavor == NameFlavor::Posix) return absolutePath(cwd, path);
  // "C:\X" is the node "/C:/X", "\\server\share\X" the node
  // "/UNC/server/share/X", whatever their case.
  const auto key = [](const std::string& windowsPath) {
    std::string text = windowsPath;
    for (char& c : text) {
      if (c == '\\') c = '/';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // This test needs the slashes already turned. The doubled slashes it leaves make empty parts,
    // which absolutePath() drops.
    if (text.rfind("//", 0) == 0) return absolutePath("/", "/UNC/" + text);
    return absolutePath("/", "/" + text);
  };
  // Anything else is relative: "door" with cwd "C:\BBS" becomes "C:\BBS\door" and then the key
  // "/C:/BBS/DOOR". An empty path means cwd itself.
  const bool absolute =
      (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
  return key(absolute || path.empty() ? (path.empty() ? cwd : path)
                                      : cwd + "\\" + path);
}

std::vector<std::pair<std::string, std::string>> MemHost::variables(
    std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& [name, value] : environment) {
    // A variable set to an empty value counts as not set.
    if (!value.empty() && name.compare(0, prefix.size(), prefix) == 0)
      found.emplace_back(name, value);
  }
  return found;
}

std::optional<std::string> MemHost::realDirectory(const std::string& path) {
  const auto found = nodes_.find(absolute(path));
  if (found == nodes_.end() || !found->second.directory) return std::nullopt;
  if (flavor == NameFlavor::Posix) return absolute(path);
  // The first matching pair wins. Without a match the caller's own spelling is returned, not the
  // upper-case node key.
  for (const auto& [folder, real] : realNames) {
    if (path.rfind(folder, 0) == 0) return real + path.substr(folder.size());
  }
  return path;
}

std::optional<std::string> MemHost::workingDirectory() {
  // On Windows this serves only to check that the directory exists; cwd is then returned as set,
  // without realNames applied.
  const std::optional<std::string> real = realDirectory(cwd);
  if (!real || flavor == NameFlavor::Posix) return real;
  return cwd;
}

std::optional<std::string> MemHost::driveDirectory(char drive) {
  const auto found = driveDirectories.find(drive);
  if (found == driveDirectories.end()) return std::nullopt;
  return found->second;
}

PathKind MemHost::kindOf(const std::string& path) {
  const std::string full = absolute(path);
  if (const auto found = nodes_.find(full); found != nodes_.end())
    return found->second.directory ? PathKind::Directory : PathKind::Other;
  // The nearest ancestor that exists decides. For "/a/b/c" with only "/a" present, the answer is
  // Missing if "/a" is a directory and NotADirectory if it is a file.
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
  // The closing slash keeps "/ab" from counting as an entry of "/a"; the root already ends in one.
  const std::string prefix = full == "/" ? "/" : full + "/";
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    // A further slash means a deeper level, so "/work/a/b" is not an entry of "/work". Names come
    // out in map order.
    if (path.size() > prefix.size() &&
        path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('/', prefix.size()) == std::string::npos)
      names.push_back(path.substr(prefix.size()));
  }
  return names;
}

HostError MemHost::lookUp(const std::string& path, Node** node) {
  const std::string full = absolute(path);
  if (const auto found = nodes_.find(full); found != nodes_.end()) {
    *node = &found->second;
    return HostError::None;
  }
  // FileNotFound promises that the parent is a directory, so createFile() and createNew() may add
  // a node there. On failure *node is left untouched.
  const auto parent = nodes_.find(parentOf(full));
  if (parent == nodes_.end() || !parent->second.directory)
    return HostError::PathNotFound;
  return HostError::FileNotFound;
}

HostStatus MemHost::failedOn(HostError error, HostAction action,
                             const std::string& path) {
  if (error == HostError::None) return {};
  return HostStatus(error, action, path, words);
}

HostStatus MemHost::addHandle(Node* node, const std::string& path,
                              Handle* handle) {
  // The limit counts handles open now, while numbers are never reused, so a closed handle cannot
  // come to mean another file.
  if (handles_.size() >= maxHandles)
    return failedOn(HostError::NoFreeHandle, HostAction::Open, path);
  *handle = nextHandle_++;
  handles_[*handle] = Open{node, 0, path};
  return {};
}

HostStatus MemHost::openRead(const std::string& path, Handle* handle) {
  Node* node = nullptr;
  if (HostError error = lookUp(path, &node); error != HostError::None)
    return failedOn(error, HostAction::Open, path);
  if (node->directory)
    return failedOn(HostError::AccessDenied, HostAction::Open, path);
  return addHandle(node, path, handle);
}

// Neither creates nor truncates: the position starts at 0, so writes replace bytes from the start
// unless seekEnd() comes first.
HostStatus MemHost::openWrite(const std::string& path, Handle* handle) {
  Node* node = nullptr;
  if (HostError error = lookUp(path, &node); error != HostError::None)
    return failedOn(error, HostAction::Open, path);
  if (node->directory || node->readOnly)
    return failedOn(HostError::AccessDenied, HostAction::Open, path);
  return addHandle(node, path, handle);
}

HostStatus MemHost::createFile(const std::string& path) {
  Node* node = nullptr;
  const HostError error = lookUp(path, &node);
  // An existing node, even a directory, counts as success and keeps its contents.
  if (error == HostError::None) return HostError::None;
  if (error != HostError::FileNotFound)
    return failedOn(error, HostAction::Create, path);
  nodes_[absolute(path)] = Node{};
  return HostError::None;
}

HostStatus MemHost::openDevice(const std::string& path, const DeviceOpen& how,
                               Handle* handle) {
  // A device opens only a node that exists.
  const auto found = nodes_.find(absolute(path));
  if (found == nodes_.end())
    return failedOn(HostError::UnknownUnit, HostAction::Open, path);
  // A file (or a directory) in a device's place opens as a file does.
  if (!found->second.device)
    return how.forOutput ? openWrite(path, handle) : openRead(path, handle);
  return addHandle(&found->second, path, handle);
}

// The handle must be open, since at() throws for an unknown one; the calls below that use at()
// share this rule.
FileKind MemHost::fileKind(Handle handle) {
  return handles_.at(handle).node->device ? FileKind::CharDevice
                                          : FileKind::Regular;
}

HostStatus MemHost::setRawMode(Handle) { return HostError::None; }

HostStatus MemHost::read(Handle handle, std::uint8_t* buffer, std::size_t count,
                         std::size_t* got) {
  Open& open = handles_.at(handle);
  Node& node = *open.node;
  std::string_view source = node.data;
  // A file's position belongs to the handle, but a device's belongs to the node, so all handles on
  // a device drain one input.
  std::size_t* pos = &open.pos;
  if (node.device) {
    source = node.input;
    pos = &node.inputPos;
  }
  // The inner min covers a position beyond the end, as after a truncation through another handle.
  // With 10 bytes, position 8 and count 5, n is 2; at the end it is 0, which is still success.
  const std::size_t n =
      std::min(count, source.size() - std::min(*pos, source.size()));
  std::copy_n(source.data() + *pos, n, buffer);
  *pos += n;
  *got = n;
  return HostError::None;
}

HostStatus MemHost::write(Handle handle, const std::uint8_t* bytes,
                          std::size_t count, std::size_t* taken) {
  Open& open = handles_.at(handle);
  Node& node = *open.node;
  std::size_t n = count;
  // Decided before diskFree is reduced. With 3 bytes free and 5 given, 3 are stored, diskFree
  // becomes 0 and DiskFull is returned with *taken at 3. Overwritten bytes use up space too.
  const bool full = !node.device && diskFree && *diskFree < count;
  if (!node.device && diskFree) {
    n = std::min(n, *diskFree);
    *diskFree -= n;
  }
  if (node.device) {
    node.data.append(reinterpret_cast<const char*>(bytes), n);
  } else {
    // Grows the file only when the write passes its end: size 4, position 3 and 3 bytes give size
    // 6. A gap before the position is filled with zeros.
    if (node.data.size() < open.pos + n) node.data.resize(open.pos + n);
    std::copy_n(bytes, n, node.data.begin() + static_cast<long>(open.pos));
    open.pos += n;
  }
  *taken = n;
  // A full medium: fewer bytes taken than given.
  if (full) return failedOn(HostError::DiskFull, HostAction::Write, open.path);
  return {};
}

HostStatus MemHost::byteWaiting(Handle handle, bool* waiting) {
  const Node& node = *handles_.at(handle).node;
  *waiting = node.inputPos < node.input.size();
  return HostError::None;
}

HostStatus MemHost::truncateHere(Handle handle) {
  Open& open = handles_.at(handle);
  // A position beyond the end lengthens the file with zeros instead. The position itself does not
  // move.
  if (!open.node->device) open.node->data.resize(open.pos);
  return HostError::None;
}

HostStatus MemHost::seekEnd(Handle handle) {
  Open& open = handles_.at(handle);
  // The end is taken once: bytes added later through another handle do not move this position.
  open.pos = open.node->data.size();
  return HostError::None;
}

HostStatus MemHost::lockFile(Handle handle) {
  const Node* locked = handles_.at(handle).node;
  // A handle knows its node but not its key, so the key is found by comparing addresses. Names in
  // lockedElsewhere must therefore be node keys, whatever spelling was opened.
  for (const auto& [path, node] : nodes_) {
    if (&node == locked && lockedElsewhere.count(path) != 0) {
      // Held for the whole wait.
      lockWaitBegins();
      return failedOn(HostError::SharingViolation, HostAction::Lock, path);
    }
  }
  return HostError::None;
}

HostStatus MemHost::close(Handle handle) {
  // Closing an unknown handle does nothing and still succeeds.
  handles_.erase(handle);
  return HostError::None;
}

FileFacts MemHost::factsOf(const Node& node) const {
  FileFacts facts;
  facts.regular = !node.directory && !node.device;
  facts.links = node.links;
  facts.ownerKept = !node.foreignOwner;
  facts.heldOpen = node.heldOpen;
  facts.mode = node.readOnly ? 0444 : 0644;
  // The node's address serves as its identity, since two live nodes cannot share one.
  facts.index = reinterpret_cast<std::uintptr_t>(&node);
  return facts;
}

HostStatus MemHost::fileFacts(Handle handle, FileFacts* facts) {
  *facts = factsOf(*handles_.at(handle).node);
  return HostError::None;
}

HostStatus MemHost::pathFacts(const std::string& path, FileFacts* facts) {
  Node* node = nullptr;
  if (HostError error = lookUp(path, &node); error != HostError::None)
    return failedOn(error, HostAction::Facts, path);
  *facts = factsOf(*node);
  return HostError::None;
}

HostStatus MemHost::createNew(const std::string& stem, const FileFacts* like,
                              Handle* handle, std::string* made) {
  std::string path = stem;
  Node* node = nullptr;
  HostError error = lookUp(path, &node);
  // If the stem and stem.2 are taken, stem.3 is tried next. Any error ends the search, and only
  // FileNotFound means a free name.
  for (int count = 2; error == HostError::None; ++count) {
    path = stem + "." + std::to_string(count);
    error = lookUp(path, &node);
  }
  if (error != HostError::FileNotFound)
    return failedOn(error, HostAction::Create, path);
  if (nodes_.at(parentOf(absolute(path))).readOnly)
    return failedOn(HostError::AccessDenied, HostAction::Create, path);
  // Checked before the node is made, so that running out of handles leaves no empty file behind.
  if (handles_.size() >= maxHandles)
    return failedOn(HostError::NoFreeHandle, HostAction::Create, path);
  Node& fresh = nodes_[absolute(path)];
  // Read-only when `like` has no write bit: 0444 gives true, 0644 false. The handle below can
  // still write, because addHandle() does not look at readOnly.
  fresh.readOnly = like != nullptr && (like->mode & 0222) == 0;
  *made = path;
  return addHandle(&fresh, path, handle);
}

void MemHost::removeLeftovers(const std::string& stem) {
  const std::string prefix = absolute(stem);
  // The map is sorted, so all keys with this prefix lie together from lower_bound on and the first
  // mismatch ends the loop.
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() &&
       it->first.compare(0, prefix.size(), prefix) == 0;) {
    bool held = it->second.directory;
    for (const auto& [handle, open] : handles_)
      held = held || open.node == &it->second;
    // The next iterator is taken from erase(), because the erased one is no longer valid.
    it = held ? std::next(it) : nodes_.erase(it);
  }
}

HostStatus MemHost::replaceFile(const std::string& from,
                                const std::string& to) {
  const auto source = nodes_.find(absolute(from));
  if (source == nodes_.end())
    return failedOn(HostError::FileNotFound, HostAction::Replace, to);
  if (const auto target = nodes_.find(absolute(to)); target != nodes_.end()) {
    if (target->second.directory)
      return failedOn(HostError::AccessDenied, HostAction::Replace, to);
    // A deque keeps its elements in place on push_back, so handles on earlier orphans stay valid.
    // Handles must move to the copy before the target is overwritten, or they would see the new
    // contents.
    orphans_.push_back(target->second);
    for (auto& [handle, open] : handles_) {
      if (open.node == &target->second) open.node = &orphans_.back();
    }
    target->second = source->second;
  } else {
    nodes_[absolute(to)] = source->second;
  }
  Node& moved = nodes_.at(absolute(to));
  // Handles open on the source follow the file to its new name and keep their positions. The
  // source is erased last because its address is compared here.
  for (auto& [handle, open] : handles_) {
    if (open.node == &source->second) open.node = &moved;
  }
  nodes_.erase(source);
  return HostError::None;
}

HostStatus MemHost::removeNew(const std::string& path) {
  const auto found = nodes_.find(absolute(path));
  if (found == nodes_.end())
    return failedOn(HostError::FileNotFound, HostAction::Remove, path);
  if (found->second.directory)
    return failedOn(HostError::AccessDenied, HostAction::Remove, path);
  // The copy is kept even when no handle is open, and stays until the host is destroyed.
  orphans_.push_back(found->second);
  for (auto& [handle, open] : handles_) {
    if (open.node == &found->second) open.node = &orphans_.back();
  }
  nodes_.erase(found);
  return HostError::None;
}

void MemHost::discardKeys() {
  // Logged before clearing, so the event shows which keys were lost.
  events.push_back("discard " + keys);
  keys.clear();
}

void MemHost::readKey() {
  events.push_back("key");
  // With no key waiting it returns at once; the event is logged either way.
  if (!keys.empty()) keys.erase(0, 1);
}

ClockInstant MemHost::readClock() {
  if (clockReadings.empty()) return clock;
  // Each reading taken also becomes the resting clock, so the last one repeats once the queue is
  // empty: 10, 20, 20.
  clock = clockReadings.front();
  clockReadings.pop_front();
  return clock;
}

ClockInstant MemHost::at(const ClockReading& fields, int hundredths) {
  return {calendarSeconds(fields), hundredths};
}

ClockReading MemHost::localTime(std::int64_t seconds) {
  // With zoneOffset 3600, second 0 reads as 01:00:00 on 01-01-1970.
  ClockReading reading = calendarFields(seconds + zoneOffset);
  reading.utcOffset = zoneOffset;
  return reading;
}

bool MemHost::isConsoleDevice(Handle handle) {
  const auto open = handles_.find(handle);
  // Nodes are compared, not paths, so the spelling used to open does not matter. The count() test
  // comes first because at() throws on a missing node.
  return open != handles_.end() && !consoleDevice.empty() &&
         nodes_.count(consoleDevice) != 0 &&
         open->second.node == &nodes_.at(consoleDevice);
}

}  // namespace brinmoss
