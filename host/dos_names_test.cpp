// The DOS view of names, on a file system made up for each case: the same
// table for a POSIX and a Windows host, in every host's build.
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/mem_host.h"

namespace brinmoss {
namespace {

// A file system of a few directories and files. Paths are absolute; a
// POSIX relative path stands behind `cwd`.
class FakeFiles : public FileSystemView {
 public:
  NameFlavor kind = NameFlavor::Posix;
  // No value stands for a working directory that has been removed.
  std::optional<std::string> cwd;
  std::map<std::string, std::string> vars;
  // Matched on the whole path only: with /link leading to /srv/bbs, realDirectory("/link") gives
  // /srv/bbs, but "/link/door" is looked up as written and not found.
  std::map<std::string, std::string> links;  // a path and what it is
  // Each directory must be listed by itself, as no parent is derived from the paths below it.
  std::set<std::string> dirs;
  std::set<std::string> files;
  std::map<char, std::string> drives;  // Windows: each drive's directory

  NameFlavor flavor() const override { return kind; }
  std::optional<std::string> variable(const std::string& name) override {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  }
  // Follows at most one link, then requires the target to be a listed directory. A file or an
  // unknown path gives no value.
  std::optional<std::string> realDirectory(const std::string& path) override {
    const auto link = links.find(path);
    const std::string real = link == links.end() ? path : link->second;
    if (dirs.count(real) == 0) return std::nullopt;
    return real;
  }
  std::optional<std::string> workingDirectory() override { return cwd; }
  // Compares exact bytes, so a name in the wrong case is Missing here and its stored spelling can
  // only be found through entries().
  PathKind kindOf(const std::string& path) override {
    const std::string full = absolute(path);
    if (dirs.count(full) || files.count(full)) return PathKind::Present;
    for (const std::string& file : files) {
      // The added slash keeps the match to whole components: "/srv/bbs/door/players.dat/x" runs
      // through the file players.dat, while a sibling such as "players.dat2" does not.
      if (full.compare(0, file.size() + 1, file + "/") == 0)
        return PathKind::NotADirectory;
    }
    return PathKind::Missing;
  }
  std::vector<std::string> entries(const std::string& dir) override {
    const std::string full = absolute(dir);
    // The root already ends in its separator. Adding another would give "//", which no stored path
    // starts with.
    const std::string prefix = full == "/" ? "/" : full + "/";
    std::vector<std::string> names;
    // Directories come before files, and each group is in byte order because the sets are sorted.
    // The list as a whole is therefore not sorted.
    for (const auto* set : {&dirs, &files}) {
      for (const std::string& path : *set) {
        // Keeps direct children only: the size test drops the root from its own listing, and the
        // search for a further slash drops deeper paths. Listing /srv gives "bbs" but not
        // "bbs/door".
        if (path.size() > prefix.size() &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos)
          names.push_back(path.substr(prefix.size()));
      }
    }
    return names;
  }
  std::optional<std::string> driveDirectory(char drive) override {
    const auto found = drives.find(drive);
    if (found == drives.end()) return std::nullopt;
    return found->second;
  }

 private:
  // Lexically, as the fake has no links below its directories.
  std::string absolute(const std::string& path) const {
    // kindOf() and entries() both pass through here, so a relative path such as "../PLAYERS.DAT"
    // is compared in the same absolute form as the sets hold.
    return MemHost::absolutePath(cwd.value_or(""), path);
  }
};

// Longer than a shown directory can be: after the leading backslash only 63 of these 70 bytes fit
// into the 64.
const std::string kDeep(70, 'd');

// The door directory holds players.dat and Players.dat side by side, so the cases can tell an
// exact match from a match that ignores case.
FakeFiles posixFiles() {
  FakeFiles fs;
  fs.kind = NameFlavor::Posix;
  fs.dirs = {"/",           "/srv", "/srv/bbs", "/srv/bbs/door",    "/home",
             "/home/sysop", "/var", "/var/www", "/srv/bbs/" + kDeep};
  fs.files = {"/srv/bbs/PLAYERS.DAT", "/srv/bbs/door/players.dat",
              "/srv/bbs/door/Players.dat", "/var/www/scores.ans"};
  // The link's own path is not among the directories, so a drive mapped to /link works only if it
  // is resolved first.
  fs.links = {{"/link", "/srv/bbs"}};
  return fs;
}

// Has no files: the Windows cases expect the path as composed, with no search for a stored
// spelling.
FakeFiles windowsFiles() {
  FakeFiles fs;
  fs.kind = NameFlavor::Windows;
  fs.dirs = {"C:\\",           "D:\\",    "D:\\WORK",
             "D:\\WORK\\DOOR", "D:\\BBS", "D:\\BBS\\DOOR"};
  // What a drive name without a backslash starts from: "C:x" becomes C:\GAMES\x even while the
  // working directory is on D:.
  fs.drives = {{'C', "C:\\GAMES"}, {'D', "D:\\WORK\\DOOR"}};
  return fs;
}

using Vars = std::map<std::string, std::string>;

// Rows are filled by position, so the order of the fields matters. The last two may be left out,
// but a row that expects a device must spell out kNone before it.
struct Case {
  bool windows;
  std::optional<std::string> cwd;
  Vars vars;
  std::string name;
  // The DOS view (what the count puts in front, how far ".." climbs) and
  // the host path; or the failure.
  std::string shown;
  // Describes the directory the name starts from, not the one it ends in: "..\PLAYERS.DAT" in
  // C:\door still counts 1.
  std::size_t depth;
  // May be set together with an error: "nodir\x" fails with kNoPath, yet nodir/x is the path that
  // was tried.
  std::string path;
  HostError error = HostError::None;
  bool device = false;
};

const Vars kC = {{"BRINMOSS_DRIVE_C", "/srv/bbs"}};
// Both roots contain /srv/bbs/door once /link is resolved to /srv/bbs. That root is longer than
// /srv, so D: becomes the current drive.
const Vars kNested = {{"BRINMOSS_DRIVE_C", "/srv"},
                      {"BRINMOSS_DRIVE_D", "/link"}};
// Maps C: to a directory on D:, so a mapped C: cannot be mistaken for the system's own, whose
// directory is C:\GAMES.
const Vars kWinC = {{"BRINMOSS_DRIVE_C", "D:\\BBS"}};
constexpr HostError kNone = HostError::None;
constexpr HostError kUnit = HostError::UnknownUnit;
constexpr HostError kNoPath = HostError::PathNotFound;

// Reading a row: in /srv/bbs/door with C: at /srv/bbs, "C:PLAYERS.DAT" is shown from C:\door, one
// level below the root. The host path stays relative to the working directory. Neither stored
// spelling matches exactly, and "Players.dat" wins because capital P sorts before small p.
const Case kCases[] = {
    // POSIX, inside a mapping: the current drive is the mapped one.
    {false, "/srv/bbs/door", kC, "\\PLAYERS.DAT", "C:", 0,
     "/srv/bbs/PLAYERS.DAT"},
    {false, "/srv/bbs/door", kC, "C:PLAYERS.DAT", "C:\\door", 1,
     "Players.dat"},  // no exact match: the first in byte order
    {false, "/srv/bbs/door", kC, "players.dat", "C:\\door", 1, "players.dat"},
    {false, "/srv/bbs/door", kC, "..\\PLAYERS.DAT", "C:\\door", 1,
     "../PLAYERS.DAT"},
    {false, "/srv/bbs/door", kC, "C:\\DOOR\\players.dat", "C:", 0,
     "/srv/bbs/door/players.dat"},
    {false, "/srv/bbs/door", kC, "/var/www/scores.ans", "", 0,
     "/var/www/scores.ans"},  // a host path, as written
    {false, "/srv/bbs/door", kC, "/var/../srv/x", "", 0, "/var/../srv/x"},
    {false, "/srv/bbs/door", kC, "D:\\X", "", 0, "", kUnit},
    {false, "/srv/bbs/door", kC, "nodir\\x", "C:\\door", 1, "nodir/x", kNoPath},
    {false, "/srv/bbs/door", kC, "players.dat\\x", "C:\\door", 1,
     "players.dat/x", kNoPath},
    {false, "/srv/bbs/" + kDeep, kC, "x", "C:\\" + kDeep.substr(0, 63), 1,
     "x"},  // the directory counts 64 bytes at most
    // Nested mappings: the longest root, after links, is the current drive.
    {false, "/srv/bbs/door", kNested, "x", "D:\\door", 1, "x"},
    {false, "/srv/bbs/door", kNested, "\\x", "D:", 0, "/srv/bbs/x"},
    {false, "/srv/bbs/door", kNested, "C:x", "C:\\", 0, "/srv/x"},
    {false, "/srv/bbs/door", kNested, "d:x", "D:\\door", 1, "x"},
    // Outside every mapping: C:\ is shown, ".." climbs the real tree, "\"
    // is the host's root.
    {false, "/home/sysop", kC, "x", "C:\\", 2, "x"},
    {false,
     "/home/sysop",
     {},
     "\\var\\WWW\\Scores.ANS",
     "C:",
     0,
     "/var/www/scores.ans"},
    {false, "/home/sysop", kC, "C:x", "C:\\", 0, "/srv/bbs/x"},
    {false, "/home/sysop", {}, "C:x", "", 0, "", kUnit},
    {false,
     "/home/sysop",
     {{"BRINMOSS_DRIVE_Q", "/no/such"}},
     "Q:\\x",
     "",
     0,
     "",
     kUnit},
    // A working directory that is gone: only names that need it fail.
    {false, std::nullopt, kC, "x", "", 0, "", kUnit},
    {false, std::nullopt, kC, "\\x", "", 0, "", kUnit},
    {false, std::nullopt, kC, "C:\\x", "C:", 0, "/srv/bbs/x"},
    {false, std::nullopt, kC, "/var/x", "", 0, "/var/x"},
    // DOS devices, in any directory and with any extension.
    {false, "/srv/bbs/door", kC, "c:\\bbs\\nul.ans", "C:", 0, "/dev/null",
     kNone, true},
    {false, "/home/sysop", {}, "Lpt3.txt", "C:\\", 2, "/dev/lp2", kNone, true},
    {false, "/home/sysop", {}, "AUX", "C:\\", 2, "/dev/ttyS0", kNone, true},
    {false,
     "/home/sysop",
     {{"BRINMOSS_DEVICE_LPT1", "/tmp/printer"}},
     "prn",
     "C:\\",
     2,
     "/tmp/printer",
     kNone,
     true},
    {false,
     "/home/sysop",
     {{"BRINMOSS_DEVICE_LPT1", "/tmp/printer"},
      {"BRINMOSS_DEVICE_PRN", "/tmp/prn"}},
     "prn",
     "C:\\",
     2,
     "/tmp/prn",
     kNone,
     true},
    {false, "/home/sysop", {}, "nullish", "C:\\", 2, "nullish"},

    // Windows outside every mapping: the system's own drives and
    // directories; "/" is "\".
    {true, "D:\\WORK\\DOOR", {}, "x", "D:\\WORK\\DOOR", 2, "D:\\WORK\\DOOR\\x"},
    {true, "D:\\WORK\\DOOR", {}, "..\\..\\x", "D:\\WORK\\DOOR", 2, "D:\\x"},
    {true, "D:\\WORK\\DOOR", {}, "\\x", "D:", 0, "D:\\x"},
    {true, "D:\\WORK\\DOOR", {}, "/a/b", "D:", 0, "D:\\a\\b"},
    {true, "D:\\WORK\\DOOR", {}, "C:x", "C:\\GAMES", 1, "C:\\GAMES\\x"},
    {true, "D:\\WORK\\DOOR", {}, "C:\\x\\.\\y", "C:", 0, "C:\\x\\y"},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "d:x",
     "D:\\WORK\\DOOR",
     2,
     "D:\\WORK\\DOOR\\x"},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "new.",
     "D:\\WORK\\DOOR",
     2,
     "D:\\WORK\\DOOR\\new"},  // as DOS stored it
    {true,
     "D:\\" + kDeep + "\\DOOR",
     {},
     "x",
     "D:\\" + kDeep.substr(0, 63),
     2,
     "D:\\" + kDeep + "\\DOOR\\x"},  // 64 bytes of directory at most
    {true, "D:\\WORK\\DOOR", {}, "Q:x", "", 0, "", kUnit},
    {true, "D:\\WORK\\DOOR", {}, "Q:\\x", "", 0, "", kUnit},
    // Windows inside a mapping.
    {true, "D:\\BBS\\DOOR", kWinC, "\\x", "C:", 0, "D:\\BBS\\x"},
    {true, "D:\\BBS\\DOOR", kWinC, "C:x", "C:\\DOOR", 1, "D:\\BBS\\DOOR\\x"},
    {true, "D:\\BBS\\DOOR", kWinC, "C:\\BBS\\x", "C:", 0, "D:\\BBS\\BBS\\x"},
    {true, "D:\\WORK\\DOOR", kWinC, "C:x", "C:\\", 0, "D:\\BBS\\x"},
    {true,
     "D:\\WORK\\DOOR",
     {{"BRINMOSS_DRIVE_E", "D:\\NONE"}},
     "E:x",
     "",
     0,
     "",
     kUnit},
    // Windows devices: only the DOS ones.
    {true,
     "D:\\WORK\\DOOR",
     {},
     "NUL",
     "D:\\WORK\\DOOR",
     2,
     "\\\\.\\NUL",
     kNone,
     true},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "lpt2.prn",
     "D:\\WORK\\DOOR",
     2,
     "\\\\.\\LPT2",
     kNone,
     true},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "AUX",
     "D:\\WORK\\DOOR",
     2,
     "\\\\.\\COM1",
     kNone,
     true},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "CON",
     "D:\\WORK\\DOOR",
     2,
     "CONIN$",
     kNone,
     true},
    {true,
     "D:\\WORK\\DOOR",
     {{"BRINMOSS_DEVICE_COM2", "D:\\modem.log"}},
     "COM2",
     "D:\\WORK\\DOOR",
     2,
     "D:\\modem.log",
     kNone,
     true},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "COM5",
     "D:\\WORK\\DOOR",
     2,
     "D:\\WORK\\DOOR\\COM5"},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "LPT9.TXT",
     "D:\\WORK\\DOOR",
     2,
     "D:\\WORK\\DOOR\\LPT9.TXT"},
    {true,
     "D:\\WORK\\DOOR",
     {},
     "CONOUT$",
     "D:\\WORK\\DOOR",
     2,
     "D:\\WORK\\DOOR\\CONOUT$"},
};

// Takes each row through both steps, first the DOS view and then the host path made from that
// view, and checks the result of each.
TEST(DosNames, ViewAndHostPathOfEachName) {
  for (const Case& c : kCases) {
    // Built anew for each row, so that no variable or working directory carries over to the next
    // one.
    FakeFiles fs = c.windows ? windowsFiles() : posixFiles();
    fs.cwd = c.cwd;
    fs.vars = c.vars;
    // Names the row in a failure message, since the loop goes on after a failed expectation.
    const std::string where = (c.windows ? "windows " : "posix ") +
                              c.cwd.value_or("(gone)") + " " + c.name;
    const DosName view = viewName(fs, c.name);
    // The last argument asks for the input side, which is why the table expects CONIN$ for CON.
    const HostName looked = hostNameOf(fs, view, false);
    // Compared before the view is examined, so an error already found in the view must also come
    // out of the second step.
    EXPECT_EQ(looked.error, c.error) << where;
    // A failed view has no count to compare, but it must say why it failed. If only the second
    // step fails, the count and the path are still checked below.
    if (view.error != HostError::None) {
      EXPECT_FALSE(view.reason.empty()) << where;
      continue;
    }
    EXPECT_EQ(view.count.shown, c.shown) << where;
    EXPECT_EQ(view.count.depth, c.depth) << where;
    EXPECT_EQ(looked.path, c.path) << where;
    EXPECT_EQ(looked.device, c.device) << where;
  }
}

// The flag for output chooses between the two console names. A device found by name and one given
// by its enumerator must lead to the same path.
TEST(DosNames, ConsoleHasTwoSidesOnWindows) {
  FakeFiles fs = windowsFiles();
  fs.cwd = "D:\\WORK";
  EXPECT_EQ(lookUpName(fs, "con", true).path, "CONOUT$");
  EXPECT_EQ(lookUpName(fs, "con", false).path, "CONIN$");
  EXPECT_EQ(devicePath(fs, Device::Keyboard, false), "CONIN$");
  EXPECT_EQ(devicePath(fs, Device::Com2, true), "\\\\.\\COM2");
  FakeFiles posix = posixFiles();
  EXPECT_EQ(devicePath(posix, Device::Keyboard, false), "/dev/tty");
  // Host printers are numbered from 0, so LPT3 is lp2.
  EXPECT_EQ(devicePath(posix, Device::Lpt3, true), "/dev/lp2");
  // Replaces the whole set of variables, and only COM1 is redirected. AUX must follow it without a
  // variable of its own.
  posix.vars = {{"BRINMOSS_DEVICE_COM1", "/dev/pts/7"}};
  // AUX is COM1, under either name.
  EXPECT_EQ(devicePath(posix, Device::DosAux, true), "/dev/pts/7");
  EXPECT_EQ(devicePath(posix, Device::Com1, true), "/dev/pts/7");
}

// What diagnostics name: the path that was looked up, or why none was.
TEST(DosNames, DescribedHostPath) {
  FakeFiles fs = posixFiles();
  fs.cwd = "/srv/bbs/door";
  // With C: at the host's root, the DOS path and the host path have the same components, and only
  // the case of the last one has to be corrected.
  fs.vars = {{"BRINMOSS_DRIVE_C", "/"}};
  EXPECT_EQ(describeHostPath(fs, "C:\\var\\www\\SCORES.ANS"),
            "/var/www/scores.ans");
  EXPECT_EQ(describeHostPath(fs, "players.dat"), "/srv/bbs/door/players.dat");
  // Nothing named "no" exists, so the rest of the path keeps the spelling it was given.
  EXPECT_EQ(describeHostPath(fs, "no\\x"), "/srv/bbs/door/no/x");
  EXPECT_EQ(describeHostPath(fs, "LPT1:"), "/dev/lp0");
  // The screen is not opened by a path, so the description is in words.
  EXPECT_EQ(describeHostPath(fs, "scrn:"), "standard output");
  // Without a mapping there is no path to show, and the message names the variable that would
  // supply one.
  fs.vars.clear();
  EXPECT_EQ(describeHostPath(fs, "C:\\BBS\\ROSTER.TXT"),
            "BRINMOSS_DRIVE_C is not set");
  // A name without a drive depends on the working directory, so this reason differs from the one
  // for a drive that is not mapped.
  fs.cwd.reset();
  EXPECT_EQ(describeHostPath(fs, "Brinmoss.CFG"),
            "the working directory no longer exists");
}

// A drive is one letter directly before a colon, returned as a capital. Zero, not the digit '0',
// means that there is none. '@' is the character just before 'A' and tests the lower edge of the
// range.
TEST(DosNames, DriveLetters) {
  const std::pair<const char*, char> cases[] = {
      {"C:", 'C'}, {"c:x", 'C'}, {"z:\\a", 'Z'}, {"a:", 'A'}, {"C", 0},
      {"1:x", 0},  {"@:x", 0},   {":x", 0},      {"CC:", 0},  {"", 0},
  };
  for (const auto& [name, drive] : cases)
    EXPECT_EQ(driveOf(name), drive) << name;
}

}  // namespace
}  // namespace brinmoss
