// What a name of the configuration opens, decided once per open and above
// every host: a named device, a DOS device name, or a disk file at a path
// of the host. The rules are DOS's, the same on every host:
//
// Bytes and components. A name with a control byte or a reserved
// character, or a component with more than one period or a leading one
// (other than "." and ".."), is a bad file name. DOS stored "NAME." as
// "NAME": a trailing period is no part of the name on any host.
//
// Length. DOS put the drive and, for a relative name, the current
// directory (at most 64 bytes of it) in front of the name and refused a
// result beyond 129 bytes; ".." never climbs above the root.
//
// Drives. BRINMOSS_DRIVE_<letter> maps a DOS drive onto a host directory.
// When the working directory lies inside a mapping (the longest root wins,
// roots and the working directory compared after symbolic links are
// resolved), that drive is the current drive and the path below its root
// is its current directory. Inside a mapping "." and ".." are taken off the
// DOS path before the host sees it, so ".." never climbs out of the drive;
// a symbolic link is the host's to follow, wherever it points.
// Outside every mapping a POSIX host shows the root of drive C and climbs
// its real tree; a Windows host shows its real current directory, a drive
// without a variable is the system's own, and under a "\\server\share"
// working directory no drive is current.
//
// Names. "X:\..." is X's root; "X:name" stands behind X's current
// directory when X is the current drive, else behind X's own current
// directory (a mapped drive's root). "\..." is the current drive's root
// (on POSIX outside every mapping the host's root). On POSIX a name
// beginning with "/" is a host path as written; on Windows "/" is "\".
// Anything else stands behind the working directory.
//
// Lookup. On a case-sensitive host each component that does not exist as
// written is matched without regard to case (an exact match wins; of
// several, the first in byte order); a directory of the path that is
// missing, or is no directory, is PathNotFound; a new file keeps its name
// as written. A DOS device name as the last component opens the device
// (BRINMOSS_DEVICE_<NAME> for its own name, then for the physical device
// it stands for, then the host's built-in path), once the directories in
// front of it exist.
#ifndef BRINMOSS_TEXTIO_FILE_NAME_H_
#define BRINMOSS_TEXTIO_FILE_NAME_H_

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "textio/devices.h"
#include "textio/failure.h"

namespace brinmoss {

inline constexpr std::size_t kMaxFullName = 129;

// What DOS put in front of a name's bytes after its drive letter.
struct DirectoryView {
  // The drive and current directory for a relative name ("C:\BBS\DOORS",
  // "C:\" at a root; a directory counts at most 64 bytes), the drive and
  // colon for a name from a root ("C:"), nothing for a host path that
  // counts as written.
  std::string shown;
  // Whether the name follows `shown` without a backslash between them (a
  // root, a drive and colon, nothing).
  bool separated = true;
  // How many components ".." may climb from where the name starts.
  std::size_t depth = 0;
};

// What an open of a name designates.
struct ResolvedName {
  // 52, 64 or 68 when the name rules refuse the name; nothing is opened.
  FailureCode refusal = 0;
  // Device::DiskFile, a DOS device (which the host opens as a device), or
  // a named device.
  Device device = Device::DiskFile;
  // The host path to open; "" for the devices the console serves.
  std::string path;
  // PathNotFound when a directory of the path does not exist: the open
  // fails as the host's would.
  HostError error = HostError::None;
  // Why, in plain words, when the name was refused or its path not found.
  std::string reason;
  // What the 129-byte count put in front of a file name.
  DirectoryView count;
  // How a device is opened.
  DeviceOpen deviceOpen;
};

// Backslash and slash both separate components.
bool isSeparator(char c);
// The components of a path, empty ones left out.
std::vector<std::string_view> nameComponents(std::string_view path);
// The upper-case drive letter of "X:..." names, 0 for the others.
char driveOf(std::string_view name);

// 64 "Bad file name" when the name breaks a rule of its bytes or its
// components; 0 when it passes.
FailureCode checkNameBytes(std::string_view name);

// 64 "Bad file name" when the name climbs more than `dir.depth`
// components up, or grows beyond 129 bytes as DOS would count it: the
// name after its drive letter behind `dir.shown` (a backslash between
// them unless `dir.separated` or the name begins with one), every byte
// counted (".." included).
FailureCode checkFullName(std::string_view name, const DirectoryView& dir);

// A disk file at the host path `path`, as it is written: no name rule
// applies to it. Where the host's file system tells a missing file from a
// missing directory by neither (POSIX), a directory of the path that is
// missing, or is no directory, is PathNotFound, as DOS answered it.
ResolvedName hostFile(Host& host, std::string_view path, bool forOutput);

// The DOS view of names for one run, over one host. It reads the
// environment once and the working directory at most once.
class FileNames {
 public:
  explicit FileNames(Host& host) : host_(host) {}

  // What opening `name` for input or for output designates.
  ResolvedName resolve(std::string_view name, bool forOutput);

 private:
  struct Drive {
    char letter = 0;    // 0: no drive (a "\\server\share" directory)
    std::string root;   // the host directory of the drive's root
    std::string below;  // the current directory below the root
    bool mapped = false;
  };
  // A mapping as the environment gives it.
  struct Mapping {
    char letter = 0;
    bool set = false;
    std::string root;    // real, when it names a directory
    std::string reason;  // why it cannot be had, when it cannot
  };
  // A name as DOS saw it.
  struct View {
    std::string reason;  // set when the drive cannot be had
    std::string base;    // the host directory the parts stand behind
    std::vector<std::string> parts;
    // Whether `parts` were taken off lexically (a DOS path on a drive), or
    // climb the host's real tree as written.
    bool lexical = false;
    DirectoryView count;
  };

  bool windows() const { return flavor_ == NameFlavor::Windows; }
  void load();
  std::optional<std::string> variable(std::string_view name) const;
  const Mapping& mapping(char letter);
  const std::optional<std::string>& workingDirectory();
  const Drive& currentDrive();
  View view(std::string_view name);
  // `written`: how many components the name itself has.
  void lookUp(const View& view, bool device, std::size_t written,
              ResolvedName* resolved);
  std::string devicePath(Device device, bool forOutput) const;

  Host& host_;
  bool loaded_ = false;
  NameFlavor flavor_ = NameFlavor::Posix;
  std::vector<std::pair<std::string, std::string>> variables_;
  // The drives asked about so far: a run names one or two, and the run's
  // stack holds no room for all 26. A list: a mapping found stays where it
  // is while others are added, and an empty one asks for no memory before
  // the run begins.
  std::list<Mapping> mappings_;
  bool cwdRead_ = false;
  std::optional<std::string> cwd_;
  std::optional<Drive> current_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_FILE_NAME_H_
