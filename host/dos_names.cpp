/*
 * Turns a name from the configuration into a host path in two stages. viewName splits the name
 * into components, settles the drive and base directory they stand behind, and records the count
 * the DOS name rules need. hostNameOf then walks the components on the host, or hands a device to
 * devicePath. The stages share a DosName, whose error has to be looked at before its other fields.
 * Questions about the machine go through FileSystemView, so the same rules serve both kinds of
 * host.
 */
#include "host/dos_names.h"

#include <cstdlib>
#include <utility>

namespace brinmoss {

namespace {

// What a directory adds to a relative name's count at most, its leading
// backslash included: DOS kept no longer current directory.
constexpr std::size_t kMaxDosDirectory = 64;

bool windows(const FileSystemView& fs) {
  return fs.flavor() == NameFlavor::Windows;
}

char hostSeparator(const FileSystemView& fs) {
  return windows(fs) ? '\\' : '/';
}

std::string variableName(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + std::string(name);
}

// Whether `path` is `root` or lies below it, in the host's case rules.
bool inside(const FileSystemView& fs, std::string_view path,
            std::string_view root) {
  // The character after the root decides the last test: with root /srv/dos, /srv/dos/games is
  // inside but /srv/dosbox is not, because its character at index 8 is b. A root that itself ends
  // in a separator, such as C:\, needs no such test.
  if (path.size() < root.size()) return false;
  const std::string_view head = path.substr(0, root.size());
  if (windows(fs) ? !sameIgnoringCase(head, root) : head != root) return false;
  return path.size() == root.size() || isSeparator(root.back()) ||
         isSeparator(path[root.size()]);
}

// `path` below `root`, with backslashes and without a leading one.
std::string below(std::string_view path, std::string_view root) {
  // Cuts by length alone, so the path has to begin with the root. /srv/dos/GAMES/BRIN below
  // /srv/dos leaves /GAMES/BRIN and ends as GAMES\BRIN.
  std::string rest(path.substr(root.size()));
  while (!rest.empty() && isSeparator(rest.front())) rest.erase(0, 1);
  for (char& c : rest) c = isSeparator(c) ? '\\' : c;
  return rest;
}

std::size_t depthOf(std::string_view path) {
  return nameComponents(path).size();
}

// The root of a Windows path: "D:\", or "\\server\share\".
std::string windowsRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    return std::string(path.substr(0, 2)) + "\\";
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t seen = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (isSeparator(path[i]) && ++seen == 2)
        return std::string(path.substr(0, i + 1));
    }
    return std::string(path) + "\\";
  }
  return "\\";
}

// The count in front of a relative name: the drive, a colon and the
// directory as DOS held it, at most 64 bytes of it.
DirectoryView countBehind(char drive, std::string_view belowRoot) {
  // Only the text is cut to 64 bytes; the depth is taken from the whole directory. GAMES\BRIN on
  // drive C gives C:\GAMES\BRIN with depth 2.
  const std::string dir = "\\" + std::string(belowRoot);
  return {std::string(1, drive) + ":" + dir.substr(0, kMaxDosDirectory),
          depthOf(belowRoot)};
}

struct Drive {
  char letter = 0;
  std::string root;   // the host directory of the drive's root
  std::string below;  // the current directory below the root
  bool mapped = false;
};

// The mapping of `letter`: nothing when its variable is unset; an error
// when it names no directory.
std::optional<Drive> mappedDrive(FileSystemView& fs, char letter,
                                 DosName* view) {
  const std::string name =
      variableName("BRINMOSS_DRIVE_", std::string(1, letter));
  const std::optional<std::string> root = fs.variable(name);
  if (!root) return std::nullopt;
  const std::optional<std::string> real = fs.realDirectory(*root);
  if (!real) {
    // Unset and unusable both come back as nullopt, so view->error is what tells them apart: a
    // caller has to test it before taking the drive as unmapped.
    view->error = HostError::UnknownUnit;
    view->reason = name + " names no directory: " + *root;
    return std::nullopt;
  }
  return Drive{letter, *real, "", true};
}

// The current drive for the working directory `cwd`.
Drive currentDrive(FileSystemView& fs, const std::string& cwd) {
  Drive current;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // A mapping that names no directory is passed over here, so it cannot stop names that do not
    // use its drive; viewName reports it when the letter is written.
    DosName ignored;
    const std::optional<Drive> drive = mappedDrive(fs, letter, &ignored);
    if (!drive || !inside(fs, cwd, drive->root)) continue;
    // Roots that hold the same directory lie within one another, so the longer is the deeper. With
    // C on /srv/dos and D on /srv/dos/games, /srv/dos/games/x is on D with x below. On equal roots
    // the earlier letter stays.
    if (current.mapped && drive->root.size() <= current.root.size()) continue;
    current = *drive;
    current.below = below(cwd, drive->root);
  }
  if (current.mapped) return current;
  if (windows(fs)) {
    current.root = windowsRoot(cwd);
    current.letter =
        cwd.size() >= 2 && cwd[1] == ':' ? upperAscii(cwd[0]) : 'C';
    current.below = below(cwd, current.root);
  } else {
    current.letter = 'C';
    current.root = "/";
  }
  return current;
}

// What a relative name on the current drive counts behind.
DirectoryView currentCount(const FileSystemView& fs, const Drive& current,
                           const std::string& cwd) {
  if (current.mapped || windows(fs))
    return countBehind(current.letter, current.below);
  // Outside every mapping DOS showed C:\; ".." climbs the real tree.
  return {"C:\\", depthOf(cwd)};
}

DosName refused(DosName view, std::string reason) {
  view.error = HostError::UnknownUnit;
  view.reason = std::move(reason);
  return view;
}

}  // namespace

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An empty value counts as unset, so setting a variable to nothing removes its mapping.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> nameComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is closed without a trailing separator.
  // The parts are views into the path and must not outlive it.
  for (std::size_t i = 0; i <= path.size(); ++i) {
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

DosName viewName(FileSystemView& fs, std::string_view name) {
  DosName view;
  const char letter = driveOf(name);
  const std::string_view rest = letter != 0 ? name.substr(2) : name;
  const bool fromRoot = !rest.empty() && isSeparator(rest.front());
  for (const std::string_view part : nameComponents(rest))
    view.parts.emplace_back(part);
  // The last component alone can name a device, whatever drive or directories precede it. The
  // drive is still settled below, and a refusal there outranks the device in hostNameOf.
  if (!view.parts.empty()) view.device = dosDevice(view.parts.back());

  // A POSIX path as the sysop wrote it: counted as written, on the real
  // tree.
  if (letter == 0 && !windows(fs) && !rest.empty() && rest.front() == '/') {
    view.base = "/";
    return view;
  }

  std::optional<Drive> named;
  if (letter != 0) {
    view.drive = letter;
    named = mappedDrive(fs, letter, &view);
    if (view.error != HostError::None) return view;
    // On POSIX a written letter needs its variable, C included, even though an unmapped working
    // directory is shown as C.
    if (!named && !windows(fs)) {
      return refused(std::move(view),
                     variableName("BRINMOSS_DRIVE_", std::string(1, letter)) +
                         " is not set");
    }
    if (fromRoot) {
      if (named) {
        view.base = named->root;
      } else if (fs.driveDirectory(letter)) {
        view.base = std::string(1, letter) + ":\\";
      } else {
        return refused(std::move(view),
                       std::string("there is no drive ") + letter + ":");
      }
      view.count = {std::string(1, letter) + ":", 0};
      return view;
    }
  }

  const std::optional<std::string> cwd = fs.workingDirectory();
  if (!cwd)
    return refused(std::move(view), "the working directory no longer exists");
  const Drive current = currentDrive(fs, *cwd);
  // The working directory itself: on Windows its full path, on POSIX ""
  // so that the host resolves it however deep it lies.
  const std::string here = windows(fs) ? *cwd : "";

  if (letter == 0) {
    view.drive = current.letter;
    if (fromRoot) {
      view.base = current.root;
      view.count = {std::string(1, current.letter) + ":", 0};
    } else {
      view.base = here;
      view.count = currentCount(fs, current, *cwd);
    }
    return view;
  }
  // "X:name": behind X's current directory.
  if (letter == current.letter && (named ? current.mapped : !current.mapped)) {
    // The same letter is not enough: with C mapped to D:\OLD and the run standing unmapped in
    // C:\WORK, C:NAME belongs behind D:\OLD, so that case goes to the next branch.
    view.base = here;
    view.count = currentCount(fs, current, *cwd);
  } else if (named) {
    view.base = named->root;
    view.count = {std::string(1, letter) + ":\\", 0};
  } else {
    const std::optional<std::string> dir = fs.driveDirectory(letter);
    if (!dir) {
      return refused(std::move(view),
                     std::string("there is no drive ") + letter + ":");
    }
    view.base = *dir;
    view.count = countBehind(letter, below(*dir, windowsRoot(*dir)));
  }
  return view;
}

namespace {

std::string join(std::string_view dir, std::string_view part, char separator) {
  // An empty directory means the working directory; a separator after it would turn a relative
  // name into one from the root.
  if (dir.empty()) return std::string(part);
  if (isSeparator(dir.back())) return std::string(dir) + std::string(part);
  return std::string(dir) + separator + std::string(part);
}

// The entry of `dir` equal to `part` without regard to case; the first in
// byte order when several are.
std::string findIgnoringCase(FileSystemView& fs, const std::string& dir,
                             std::string_view part) {
  // Listing order does not matter, since the smallest match wins: of Scores.txt and SCORES.TXT the
  // second is taken, as C sorts before c. Empty means no match.
  std::string found;
  for (const std::string& entry : fs.entries(dir)) {
    if (sameIgnoringCase(entry, part) && (found.empty() || entry < found))
      found = entry;
  }
  return found;
}

HostName windowsPath(const DosName& view) {
  HostName name;
  std::string path = view.base;
  const std::size_t rootSize = windowsRoot(path).size();
  for (const std::string& part : view.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // The name rules keep ".." from climbing above the root.
      const std::size_t cut = path.find_last_of("\\/");
      path.erase(cut == std::string::npos || cut < rootSize ? rootSize : cut);
      continue;
    }
    // DOS stored "NAME." as "NAME"; the full-path form would keep the
    // period.
    const std::string_view stored =
        part.back() == '.' ? std::string_view(part).substr(0, part.size() - 1)
                           : std::string_view(part);
    path = join(path, stored, '\\');
  }
  for (char& c : path) c = c == '/' ? '\\' : c;
  name.path = path;
  return name;
}

}  // namespace

HostName hostNameOf(FileSystemView& fs, const DosName& view, bool forOutput) {
  HostName name;
  if (view.error != HostError::None) {
    name.error = view.error;
    name.reason = view.reason;
    return name;
  }
  if (view.device != Device::DiskFile) {
    name.path = devicePath(fs, view.device, forOutput);
    name.device = true;
    return name;
  }
  if (windows(fs)) return windowsPath(view);

  // Each component is settled before the next is looked up, so later lookups use the spelling
  // found on disk. With Data/Scores.TXT on the host, data\scores.txt becomes Data, then
  // Data/Scores.TXT.
  std::string dir = view.base;
  for (std::size_t i = 0; i < view.parts.size(); ++i) {
    const std::string& part = view.parts[i];
    const bool last = i + 1 == view.parts.size();
    std::string next = join(dir, part, '/');
    // Dot components are left for the host to resolve, since cutting them as text could give
    // another directory where a symbolic link is involved.
    if (part != "." && part != "..") {
      const PathKind kind = fs.kindOf(next);
      bool missingDirectory = kind == PathKind::NotADirectory;
      if (kind == PathKind::Missing) {
        const std::string match = findIgnoringCase(fs, dir, part);
        if (!match.empty()) {
          next = join(dir, match, '/');
        } else if (!last) {
          missingDirectory = true;
        }
      }
      if (missingDirectory) {
        name.error = HostError::PathNotFound;
        name.reason = "a directory of the path does not exist";
        name.path = next;
        for (std::size_t j = i + 1; j < view.parts.size(); ++j)
          name.path = join(name.path, view.parts[j], '/');
        return name;
      }
    }
    dir = next;
  }
  name.path = dir.empty() ? "." : dir;
  return name;
}

HostName lookUpName(FileSystemView& fs, std::string_view name, bool forOutput) {
  return hostNameOf(fs, viewName(fs, name), forOutput);
}

std::string devicePath(FileSystemView& fs, Device device, bool forOutput) {
  const DeviceInfo& info = deviceInfo(device);
  for (const std::string_view name : {info.name, info.physicalDevice}) {
    if (name.empty()) continue;
    if (const auto path = fs.variable(variableName("BRINMOSS_DEVICE_", name)))
      return *path;
  }
  const std::string_view physical = info.physicalDevice;
  const bool numbered =
      physical.size() == 4 && physical[3] >= '1' && physical[3] <= '9';
  const bool printer = numbered && physical.substr(0, 3) == "LPT";
  const bool serial = numbered && physical.substr(0, 3) == "COM";
  const bool console = physical == "CON" || physical == "KYBD";
  if (windows(fs)) {
    if (console)
      return device == Device::DosCon && forOutput ? "CONOUT$" : "CONIN$";
    if (printer || serial) return "\\\\.\\" + std::string(physical);
    return "\\\\.\\NUL";
  }
  if (console) return "/dev/tty";
  // DOS counts ports from 1 and these host names from 0: LPT1 becomes /dev/lp0 and COM2 becomes
  // /dev/ttyS1. For a device that is neither, the digit is worked out but not used.
  const std::string number(
      1, static_cast<char>(physical.empty() ? '0' : physical.back() - 1));
  if (printer) return "/dev/lp" + number;
  if (serial) return "/dev/ttyS" + number;
  return "/dev/null";
}

std::string describeHostPath(FileSystemView& fs, std::string_view name) {
  const Device named = namedDevice(name);
  if (named == Device::Screen || named == Device::Console)
    return "standard output";
  if (named != Device::DiskFile) {
    if (deviceInfo(named).transfer == Transfer::None) return "no device";
    return devicePath(fs, named, false);
  }
  const HostName looked = lookUpName(fs, name, false);
  // A refused drive leaves the path empty, so the reason is shown instead; a missing directory
  // still has its path and shows that.
  if (looked.path.empty()) return looked.reason;
  if (looked.device || windows(fs) || looked.path.front() == '/')
    return looked.path;
  const std::optional<std::string> cwd = fs.workingDirectory();
  if (!cwd) return "the working directory no longer exists";
  if (looked.path == ".") return *cwd;
  return join(*cwd, looked.path, hostSeparator(fs));
}

}  // namespace brinmoss
