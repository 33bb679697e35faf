#include "textio/file_name.h"

#include "host/host_path.h"

namespace brinmoss {

namespace {

// What a directory adds to a relative name's count at most, its leading
// backslash included: DOS kept no longer current directory.
constexpr std::size_t kMaxDosDirectory = 64;
constexpr std::string_view kDrivePrefix = "BRINMOSS_DRIVE_";
constexpr std::string_view kDevicePrefix = "BRINMOSS_DEVICE_";
// A prefix of both names above, so the single read in load() fetches drive and device variables
// together.
constexpr std::string_view kVariablePrefix = "BRINMOSS_";

bool isReserved(char c) {
  constexpr std::string_view kReserved = "\"+,:;<=>[]|*?";
  return kReserved.find(c) != std::string_view::npos;
}

// `part` must not be empty, since front() is read; nameComponents() drops empty components, so its
// results qualify.
bool componentValid(std::string_view part) {
  if (part == "." || part == "..") return true;
  std::size_t periods = 0;
  for (const char c : part) periods += c == '.' ? 1 : 0;
  if (part.front() == '.') return false;  // ".x", "...", "..x"
  return periods <= 1;
}

bool isDotPart(std::string_view part) { return part == "." || part == ".."; }

// Splits "X:" off a path.
std::string_view withoutDrive(std::string_view path) {
  return driveOf(path) != 0 ? path.substr(2) : path;
}

// A component as DOS stored it: "NAME." is "NAME".
std::string_view stored(std::string_view part) {
  // Dot parts stay whole because lookUp() still has to recognise them in a path taken as written.
  // Stripping one period is enough, as componentValid() lets no second one through.
  if (!isDotPart(part) && part.size() > 1 && part.back() == '.')
    part.remove_suffix(1);
  return part;
}

// An empty `dir` yields the bare part, which keeps a relative path relative. A root such as "/"
// already ends in a separator and gets no second one.
std::string join(std::string_view dir, std::string_view part, char separator) {
  if (dir.empty()) return std::string(part);
  std::string path(dir);
  if (!isSeparator(path.back())) path += separator;
  path += part;
  return path;
}

// `path` below `root`, with backslashes and without a leading one.
std::string below(std::string_view path, std::string_view root) {
  std::string rest(path.substr(root.size()));
  while (!rest.empty() && isSeparator(rest.front())) rest.erase(0, 1);
  // Replaced one for one, so the length that countBehind() counts does not change.
  for (char& c : rest) c = isSeparator(c) ? '\\' : c;
  return rest;
}

// The root of a Windows path: "D:\", or "\\server\share\".
std::string windowsRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    return std::string(path.substr(0, 2)) + "\\";
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // Counting starts behind the two leading separators. In "\\SERVER\SHARE\DOOR" the first one
    // met ends the server and the second ends the share, which gives "\\SERVER\SHARE\".
    std::size_t seen = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (isSeparator(path[i]) && ++seen == 2)
        return std::string(path.substr(0, i + 1));
    }
    return std::string(path) + "\\";
  }
  return "\\";
}

// The count in front of a relative name: the drive and colon (none under a
// share) and the directory as DOS held it, at most 64 bytes of it. A cut
// that ends at a backslash still leaves the name's own backslash to count.
DirectoryView countBehind(char drive, std::string_view belowRoot) {
  const std::string dir = "\\" + std::string(belowRoot);
  std::string shown = drive != 0 ? std::string(1, drive) + ":" : std::string();
  // A 70-byte directory name is 71 bytes with its backslash and is cut to 64. With "C:" that makes
  // 66, so a backslash and 62 bytes of name just reach 129.
  shown += dir.substr(0, kMaxDosDirectory);
  // The depth comes from the uncut path, so ".." may climb every real level even when the count
  // shows fewer.
  return {shown, belowRoot.empty(), nameComponents(belowRoot).size()};
}

// The parts of a DOS path with "." and ".." taken off; the name rules have
// kept ".." from climbing above the root.
void takeStep(std::vector<std::string>& parts, std::string_view part) {
  if (part == ".") return;
  if (part == "..") {
    // resolve() builds the view before checkFullName() refuses a climb above the root, so the
    // parts can already be empty here.
    if (!parts.empty()) parts.pop_back();
    return;
  }
  parts.emplace_back(stored(part));
}

// The index of the component a name ends in once "." and ".." are taken
// off, as DOS tested it for a device ("R.TXT\." is R.TXT, so "NUL\." is
// NUL); nothing when no component is left.
std::optional<std::size_t> lastKept(
    const std::vector<std::string_view>& parts) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(i);
  }
  if (kept.empty()) return std::nullopt;
  return kept.back();
}

}  // namespace

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The results point into `path`, whose bytes must outlive them. Runs of separators add nothing:
// "\a//b" gives "a" and "b".
std::vector<std::string_view> nameComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // The extra round at i == path.size() closes a last component that no separator follows.
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

char driveOf(std::string_view name) {
  const char letter = name.empty() ? '\0' : upperAscii(name[0]);
  if (name.size() >= 2 && name[1] == ':' && letter >= 'A' && letter <= 'Z')
    return letter;
  return 0;
}

FailureCode checkNameBytes(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control byte
    // without this cast.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 32) return failure::kBadFileName;
    // The colon is reserved too and is excused only at index 1 behind a letter: "C:x" passes,
    // "1:x" and "ab:c" do not.
    if (isReserved(name[i]) && !(i == 1 && driveOf(name) != 0)) {
      return failure::kBadFileName;
    }
  }
  // The drive comes off first; otherwise "C:.." would be one component with two periods and be
  // refused.
  for (const std::string_view part : nameComponents(withoutDrive(name))) {
    if (!componentValid(part)) return failure::kBadFileName;
  }
  return 0;
}

FailureCode checkFullName(std::string_view name, const DirectoryView& dir) {
  const std::string_view rest = withoutDrive(name);
  std::size_t depth = dir.depth;
  for (const std::string_view part : nameComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return failure::kBadFileName;
      // The depth is tested at each step, not at the end: from depth 0 "..\a" fails although it
      // finishes level, while "a\..\x" passes.
      --depth;
    } else {
      ++depth;
    }
  }
  // The implied backslash costs one byte: "C:\BBS" and a 122-byte name make 6 + 1 + 122 = 129, the
  // longest that passes. A bare "C:" has nothing to separate.
  const bool separated =
      dir.separated || rest.empty() || isSeparator(rest.front());
  const std::size_t length =
      dir.shown.size() + (separated ? 0 : 1) + rest.size();
  return length > kMaxFullName ? failure::kBadFileName : 0;
}

void FileNames::load() {
  if (loaded_) return;
  loaded_ = true;
  flavor_ = host_.nameFlavor();
  variables_ = host_.variables(kVariablePrefix);
}

std::optional<std::string> FileNames::variable(std::string_view name) const {
  for (const auto& [key, value] : variables_) {
    if (windows() ? sameIgnoringCase(key, name) : key == name) return value;
  }
  return std::nullopt;
}

const FileNames::Mapping& FileNames::mapping(char letter) {
  for (const Mapping& known : mappings_) {
    if (known.letter == letter) return known;
  }
  Mapping& mapped = mappings_.emplace_back();
  mapped.letter = letter;
  const std::string name = std::string(kDrivePrefix) + letter;
  const std::optional<std::string> root = variable(name);
  if (!root) {
    mapped.reason = name + " is not set";
    return mapped;
  }
  mapped.set = true;
  if (const std::optional<std::string> real = host_.realDirectory(*root)) {
    mapped.root = *real;
  } else {
    mapped.reason = name + " names no directory: " + *root;
  }
  return mapped;
}

const std::optional<std::string>& FileNames::workingDirectory() {
  // A separate flag is needed because an empty `cwd_` is also a valid answer, and must not cause a
  // second read.
  if (!cwdRead_) {
    cwdRead_ = true;
    cwd_ = host_.workingDirectory();
  }
  return cwd_;
}

const FileNames::Drive& FileNames::currentDrive() {
  if (current_) return *current_;
  const std::string& cwd = *workingDirectory();
  // Mapping roots are compared with the working directory's real path
  // (links resolved); outside every mapping the drive is the one the
  // system names the working directory on, which on Windows may differ
  // (a drive letter that is another name of a folder).
  std::optional<std::string> resolved;
  const auto real = [&]() -> const std::string& {
    if (!windows()) return cwd;
    if (!resolved) resolved = host_.realDirectory(cwd).value_or(cwd);
    return *resolved;
  };
  // Whether the working directory is `root` or lies below it, in the
  // host's case rules.
  const auto inside = [&](std::string_view root) {
    const std::string& here = real();
    if (here.size() < root.size()) return false;
    const std::string_view head = std::string_view(here).substr(0, root.size());
    if (windows() ? !sameIgnoringCase(head, root) : head != root) return false;
    return here.size() == root.size() || isSeparator(root.back()) ||
           isSeparator(here[root.size()]);
  };
  Drive current;
  for (const auto& [key, value] : variables_) {
    if (key.size() != kDrivePrefix.size() + 1 ||
        !sameIgnoringCase(key.substr(0, kDrivePrefix.size()), kDrivePrefix))
      continue;
    const char letter = upperAscii(key.back());
    if (letter < 'A' || letter > 'Z') continue;
    const Mapping& mapped = mapping(letter);
    if (mapped.root.empty() || !inside(mapped.root)) continue;
    if (current.mapped && mapped.root.size() <= current.root.size()) continue;
    current = {letter, mapped.root, below(real(), mapped.root), true};
  }
  if (!current.mapped) {
    if (windows()) {
      current.root = windowsRoot(cwd);
      // Under a share no drive is current.
      current.letter =
          cwd.size() >= 2 && cwd[1] == ':' ? upperAscii(cwd[0]) : 0;
      current.below = below(cwd, current.root);
    } else {
      current.letter = 'C';
      current.root = "/";
    }
  }
  current_ = current;
  return *current_;
}

FileNames::View FileNames::view(std::string_view name) {
  View view;
  const char letter = driveOf(name);
  const std::string_view rest = letter != 0 ? name.substr(2) : name;
  const bool fromRoot = !rest.empty() && isSeparator(rest.front());
  const std::vector<std::string_view> written = nameComponents(rest);
  // The parts of a DOS path on a drive, below its root: `start` (the
  // directory they stand behind) first.
  const auto onDrive = [&](std::string root, std::string_view start) {
    view.base = std::move(root);
    view.lexical = true;
    for (const std::string_view part : nameComponents(start))
      view.parts.emplace_back(part);
    // The name's steps act on the parts of `start` too: behind "DOOR", "..\x" removes DOOR and
    // leaves x.
    for (const std::string_view part : written) takeStep(view.parts, part);
  };

  // A POSIX path as the sysop wrote it: counted as written, on the real
  // tree.
  if (letter == 0 && !windows() && fromRoot && rest.front() == '/') {
    view.base = "/";
    for (const std::string_view part : written)
      view.parts.emplace_back(stored(part));
    return view;
  }

  if (letter != 0) {
    const Mapping& named = mapping(letter);
    if (named.set && named.root.empty()) {
      view.reason = named.reason;
      return view;
    }
    if (!named.set && !windows()) {
      view.reason = named.reason;
      return view;
    }
    if (fromRoot) {
      view.count = {std::string(1, letter) + ":", true, 0};
      if (named.set) {
        onDrive(named.root, "");
      } else if (host_.driveDirectory(letter)) {
        // driveDirectory() was asked only whether the drive exists; a name from the root does not
        // use the directory itself.
        onDrive(std::string(1, letter) + ":\\", "");
      } else {
        view.reason = std::string("there is no drive ") + letter + ":";
      }
      return view;
    }
  }

  if (!workingDirectory()) {
    view.reason = "the working directory no longer exists";
    return view;
  }
  const Drive& current = currentDrive();
  // The letter alone is not enough: on Windows, in an unmapped C:\GAMES with C mapped to D:\BBS,
  // "C:x" means the mapped drive, not the working directory.
  const bool onCurrent = letter == 0 || (letter == current.letter &&
                                         mapping(letter).set == current.mapped);
  if (onCurrent) {
    if (fromRoot) {
      view.count = {current.letter != 0 ? std::string(1, current.letter) + ":"
                                        : std::string(),
                    true, 0};
      if (current.mapped || windows()) {
        onDrive(current.root, "");
      } else {
        view.base = "/";
        for (const std::string_view part : written)
          view.parts.emplace_back(stored(part));
      }
    } else if (current.mapped || windows()) {
      view.count = countBehind(current.letter, current.below);
      onDrive(current.root, current.below);
    } else {
      // Outside every mapping DOS showed C:\; ".." climbs the real tree
      // from the working directory, however deep it lies.
      view.count = {"C:\\", true, nameComponents(*workingDirectory()).size()};
      for (const std::string_view part : written)
        view.parts.emplace_back(stored(part));
    }
    return view;
  }
  // "X:name" on a drive that is not current: behind X's own current
  // directory.
  if (const Mapping& mapped = mapping(letter); mapped.set) {
    view.count = {std::string(1, letter) + ":\\", true, 0};
    onDrive(mapped.root, "");
    return view;
  }
  // Only Windows gets here, since an unset letter was refused above on other hosts.
  const std::optional<std::string> dir = host_.driveDirectory(letter);
  if (!dir) {
    view.reason = std::string("there is no drive ") + letter + ":";
    return view;
  }
  const std::string root = windowsRoot(*dir);
  const std::string belowRoot = below(*dir, root);
  view.count = countBehind(letter, belowRoot);
  onDrive(root, belowRoot);
  return view;
}

void FileNames::lookUp(const View& view, bool device, std::size_t written,
                       ResolvedName* resolved) {
  const char separator = windows() ? '\\' : '/';
  // `device` requires at least one part, or the subtraction would wrap around.
  const std::size_t directories = view.parts.size() - (device ? 1 : 0);
  std::string dir = view.base;
  // A relative DOS path that stays below the working directory is looked
  // up from there, as the host resolves it however deep it lies.
  std::size_t first = 0;
  if (!windows() && view.lexical) {
    const Drive& current = currentDrive();
    const std::vector<std::string_view> here = nameComponents(current.below);
    if (current.mapped && current.root == view.base &&
        here.size() <= directories) {
      // Bytes are compared exactly: in "/srv/bbs/door" the parts "door", "x" shorten to "x", while
      // "DOOR", "x" are looked up from the root.
      std::size_t i = 0;
      while (i < here.size() && view.parts[i] == here[i]) ++i;
      if (i == here.size()) {
        first = i;
        dir.clear();
      }
    }
  }
  // `from` is the first part not yet in `dir`; the rest is appended unchecked so that the reported
  // path is complete.
  const auto notFound = [&](std::size_t from) {
    resolved->error = HostError::PathNotFound;
    resolved->reason = "a directory of the path does not exist";
    resolved->path = dir;
    for (std::size_t j = from; j < view.parts.size(); ++j)
      resolved->path = join(resolved->path, view.parts[j], separator);
  };
  if (windows()) {
    for (std::size_t i = first; i < view.parts.size(); ++i) {
      if (i == directories && device) break;
      dir = join(dir, view.parts[i], separator);
    }
    // The system matches names without regard to case; only a device's
    // directory is asked for, since the device itself is always there.
    if (device && written > 1 && host_.kindOf(dir) != PathKind::Directory) {
      resolved->error = HostError::PathNotFound;
      resolved->reason = "a directory of the path does not exist";
      resolved->path = join(dir, view.parts.back(), separator);
      return;
    }
    resolved->path = dir;
    return;
  }
  for (std::size_t i = first; i < directories; ++i) {
    const std::string& part = view.parts[i];
    // For a device the last part lies outside this loop, so `last` stays false and each part
    // walked must be a directory.
    const bool last = i + 1 == view.parts.size();
    std::string next = join(dir, part, separator);
    // Dot parts survive only in paths that were not taken off lexically; the host resolves them on
    // its real tree.
    if (isDotPart(part)) {
      dir = next;
      continue;
    }
    const PathKind kind = host_.kindOf(next);
    if (kind == PathKind::Missing) {
      // The entry equal to `part` without regard to case; the first in
      // byte order when several are. A directory of the path must be one.
      std::string found;
      for (const std::string& entry : host_.entries(dir)) {
        // For "PLAYERS.DAT", "Players.dat" wins over "players.dat" because 'P' sorts before 'p'.
        if (!sameIgnoringCase(entry, part) ||
            (!found.empty() && entry >= found))
          continue;
        if (!last &&
            host_.kindOf(join(dir, entry, separator)) != PathKind::Directory)
          continue;
        found = entry;
      }
      // When nothing matches the last part, `next` keeps the name as written, which is how a new
      // file gets its name.
      if (!found.empty()) {
        next = join(dir, found, separator);
      } else if (!last) {
        dir = next;
        notFound(i + 1);
        return;
      }
    } else if (kind == PathKind::NotADirectory ||
               (!last && kind != PathKind::Directory)) {
      dir = next;
      notFound(i + 1);
      return;
    }
    dir = next;
  }
  // Nothing is left when the name designates the working directory itself, as "." does.
  resolved->path = dir.empty() ? "." : dir;
}

std::string FileNames::devicePath(Device device, bool forOutput) const {
  const DeviceInfo& info = deviceInfo(device);
  const PhysicalDevice& physical = *info.physical;
  for (const std::string_view name : {info.name, physical.name}) {
    if (const auto path =
            variable(std::string(kDevicePrefix) + std::string(name)))
      return *path;
  }
  if (!windows()) return std::string(physical.posixPath);
  if (forOutput && !physical.windowsOutputPath.empty())
    return std::string(physical.windowsOutputPath);
  return std::string(physical.windowsPath);
}

ResolvedName hostFile(Host& host, std::string_view path, bool forOutput) {
  ResolvedName resolved;
  resolved.deviceOpen.forOutput = forOutput;
  if (path.empty()) {
    resolved.refusal = failure::kBadFileNameOrNumber;
    return resolved;
  }
  resolved.path = std::string(path);
  if (host.nameFlavor() == NameFlavor::Posix &&
      nameStart(path, NameFlavor::Posix) != 0 &&
      host.kindOf(folderOf(path, NameFlavor::Posix)) != PathKind::Directory) {
    resolved.error = HostError::PathNotFound;
    resolved.reason = "a directory of the path does not exist";
  }
  return resolved;
}

ResolvedName FileNames::resolve(std::string_view name, bool forOutput) {
  load();
  ResolvedName resolved;
  if (name.empty()) {
    resolved.refusal = failure::kBadFileNameOrNumber;
    return resolved;
  }
  resolved.deviceOpen.forOutput = forOutput;
  const Device named = namedDevice(name);
  if (named != Device::DiskFile) {
    const DeviceInfo& info = deviceInfo(named);
    const std::string_view options = name.substr(5);
    std::uint32_t speed = 0;
    if ((info.afterColon == AfterColon::Printer &&
         !printerOptionsValid(options)) ||
        (info.afterColon == AfterColon::Serial &&
         !parseSerialSpeed(options, &speed))) {
      resolved.refusal = failure::kBadFileName;
      return resolved;
    }
    resolved.device = named;
    if (info.transfer == Transfer::Host) {
      resolved.path = devicePath(named, forOutput);
      resolved.deviceOpen.serialPort = info.afterColon == AfterColon::Serial;
      resolved.deviceOpen.speed = speed;
      resolved.deviceOpen.options = options;
    }
    return resolved;
  }
  if (const FailureCode code = checkNameBytes(name)) {
    resolved.refusal = code;
    return resolved;
  }
  View dos = view(name);
  if (!dos.reason.empty()) {
    resolved.refusal = failure::kDeviceUnavailable;
    resolved.reason = dos.reason;
    return resolved;
  }
  resolved.count = dos.count;
  if (const FailureCode code = checkFullName(name, dos.count)) {
    resolved.refusal = code;
    return resolved;
  }
  const std::vector<std::string_view> written =
      nameComponents(withoutDrive(name));
  const std::optional<std::size_t> last = lastKept(written);
  if (last) resolved.device = dosDevice(written[*last]);
  const bool device = resolved.device != Device::DiskFile;
  // On the real tree the parts are the name's own, one for one: the dots
  // after the device are no directories of its path.
  if (device && !dos.lexical) dos.parts.resize(*last + 1);
  lookUp(dos, device && !dos.parts.empty(), written.size(), &resolved);
  if (device && resolved.error == HostError::None)
    resolved.path = devicePath(resolved.device, forOutput);
  return resolved;
}

}  // namespace brinmoss
