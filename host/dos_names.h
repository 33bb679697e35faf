// How a name of the configuration becomes what DOS saw (a drive, a
// directory on it, components, or a device) and then a path of the host.
// One procedure for every host: each host answers a few questions about
// its file system (FileSystemView) and the rules here do the rest.
//
// Drives. BRINMOSS_DRIVE_<letter> maps a DOS drive onto a host directory.
// When the working directory lies inside a mapping (the longest root wins,
// roots and the working directory compared after symbolic links are
// resolved), that drive is the current drive and the path below its root
// is its current directory. Outside every mapping a POSIX host shows the
// root of drive C and climbs its real tree; a Windows host shows its real
// current directory, and a drive without a variable is the system's own.
//
// Names. "X:\..." is X's root; "X:name" stands behind X's current
// directory when X is the current drive, else behind X's root. "\..." is
// the current drive's root (on POSIX outside every mapping the host's
// root). On POSIX a name beginning with "/" is a host path as written; on
// Windows "/" is "\". Anything else stands behind the working directory.
#ifndef BRINMOSS_HOST_DOS_NAMES_H_
#define BRINMOSS_HOST_DOS_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/devices.h"
#include "host/host.h"

namespace brinmoss {

enum class NameFlavor : std::uint8_t {
  Posix,    // case-sensitive names, one tree from "/"
  Windows,  // case-insensitive names, drive letters
};

enum class PathKind : std::uint8_t {
  Missing,        // nothing of that name
  Present,        // a file, a directory or anything else (or unknown)
  NotADirectory,  // a component before the last is no directory
};

// What the name rules ask of a host's file system.
class FileSystemView {
 public:
  virtual ~FileSystemView() = default;
  virtual NameFlavor flavor() const = 0;
  // An environment variable; nothing when it is unset or empty.
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  // The directory `path` with symbolic links resolved; nothing when it is
  // no directory.
  virtual std::optional<std::string> realDirectory(const std::string& path) = 0;
  // The working directory, symbolic links resolved; nothing when it no
  // longer exists.
  virtual std::optional<std::string> workingDirectory() = 0;
  // Case-sensitive hosts only: whether `path` exists, and the entries of a
  // directory ("" is the working directory).
  virtual PathKind kindOf(const std::string& path) = 0;
  virtual std::vector<std::string> entries(const std::string& dir) = 0;
  // Windows only: the system's current directory of `drive` ("D:\\WORK");
  // nothing when the machine has no such drive.
  virtual std::optional<std::string> driveDirectory(char drive) = 0;
};

// The process's environment variable `name`; nothing when it is unset or
// empty. What the real hosts answer for FileSystemView::variable.
std::optional<std::string> environmentVariable(const std::string& name);

// Backslash and slash both separate components.
bool isSeparator(char c);
// a to z equal to A to Z; every other byte only to itself.
bool sameIgnoringCase(std::string_view a, std::string_view b);
// The components of a path, empty ones left out.
std::vector<std::string_view> nameComponents(std::string_view path);
// The upper-case drive letter of "X:..." names, 0 for the others.
char driveOf(std::string_view name);

// A name as DOS saw it.
struct DosName {
  HostError error = HostError::None;  // UnknownUnit: the drive cannot be had
  std::string reason;                 // why, when it cannot
  char drive = 0;                     // the DOS drive; 0 for a POSIX host path
  std::string base;  // the host directory the components stand behind;
                     // "" is the working directory
  std::vector<std::string> parts;    // as written, "." and ".." included
  Device device = Device::DiskFile;  // a DOS device as the last component
  DirectoryView count;               // what the name rules add in front
};

DosName viewName(FileSystemView& fs, std::string_view name);

// A name as the host looks it up.
struct HostName {
  HostError error = HostError::None;
  std::string reason;   // why, when the lookup failed
  std::string path;     // what was looked up (also when it failed)
  bool device = false;  // a device: opened only where it exists, never created
};

// The host path of a viewed name: devices through devicePath; on a
// case-sensitive host each component that does not exist as written is
// matched without regard to case (an exact match wins; of several, the
// first in byte order); a missing directory is PathNotFound, a new file
// keeps its name as written. On Windows the components are joined onto
// the full path, ".." taken off lexically.
// `forOutput` picks the console's output side where the host has two.
HostName hostNameOf(FileSystemView& fs, const DosName& view, bool forOutput);

// viewName, then hostNameOf.
HostName lookUpName(FileSystemView& fs, std::string_view name, bool forOutput);

// The host path of a device of the device table: BRINMOSS_DEVICE_<NAME>
// for its own name, then for the physical device it stands for (PRN and
// LPT1, AUX and COM1), then the host's built-in path. `forOutput` picks the
// console's output side where the host has two.
std::string devicePath(FileSystemView& fs, Device device, bool forOutput);

// The host path that opening `name` (a named device or a file name) looks
// up, or why there is none, in plain words.
std::string describeHostPath(FileSystemView& fs, std::string_view name);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_DOS_NAMES_H_
