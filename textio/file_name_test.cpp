#include "textio/file_name.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "host/forwarding_host.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"

namespace brinmoss {
namespace {

TEST(FileName, ByteAndComponentRules) {
  for (const char* ok : {"roster.txt", "C:\\BBS\\SCORES.ANS", "c:scores",
                         "a b.c", "dir/sub\\x.y", "./x", "../x", "x.", "SCRN",
                         "\xe9t\xe9.txt", "/tmp/r"}) {
    EXPECT_EQ(checkNameBytes(ok), 0) << ok;
  }
  for (const char* bad :
       {"a\"b",  "a+b",      "a,b", "ab:c",   "a;b", "a<b",       "a=b",
        "a>b",   "a[b",      "a]b", "a|b",    "a*b", "a?b",       "1:x",
        "a.b.c", ".profile", "...", "d/.x/y", "..x", "tab\there", "\x1f"}) {
    EXPECT_EQ(checkNameBytes(bad), 64) << bad;
  }
}

TEST(FileName, DriveLetters) {
  const std::pair<const char*, char> cases[] = {
      {"C:", 'C'}, {"c:x", 'C'}, {"z:\\a", 'Z'}, {"a:", 'A'}, {"C", 0},
      {"1:x", 0},  {"@:x", 0},   {":x", 0},      {"CC:", 0},  {"", 0},
  };
  for (const auto& [name, drive] : cases)
    EXPECT_EQ(driveOf(name), drive) << name;
}

// The 129 bytes count what DOS saw: what stands in front of the name
// (drive and directory, drive and colon, or nothing), then the name after
// its drive letter as written, ".." and all.
TEST(FileName, FullNameLimitCountsWhatDosSaw) {
  const DirectoryView root{"C:\\", true, 5};
  const DirectoryView bbs{"C:\\BBS", false, 9};
  const DirectoryView drive{"C:", true, 0};
  const DirectoryView asWritten{"", true, 0};
  // A 64-byte directory cut at a backslash still needs the name's own.
  const DirectoryView cut{"C:\\" + std::string(62, 'q') + "\\", false, 2};
  const struct {
    std::string name;
    DirectoryView dir;
    int status;
  } cases[] = {
      {std::string(126, 'a'), root, 0},  // C:\ and 126 bytes
      {std::string(127, 'a'), root, 64},
      {std::string(122, 'a'), bbs, 0},  // C:\BBS\ and 122
      {std::string(123, 'a'), bbs, 64},
      {"../" + std::string(123, 'a'), root, 0},  // ".." counts
      {"../" + std::string(124, 'a'), root, 64},
      {"/" + std::string(128, 'a'), asWritten, 0},  // a host path
      {"/" + std::string(129, 'a'), asWritten, 64},
      {"\\" + std::string(126, 'a'), drive, 0},  // the drive in front
      {"\\" + std::string(127, 'a'), drive, 64},
      {"C:\\" + std::string(126, 'a'), drive, 0},  // as written
      {"C:\\" + std::string(127, 'a'), drive, 64},
      {"C:" + std::string(126, 'a'), {"C:\\", true, 0}, 0},
      {"C:" + std::string(127, 'a'), drive, 0},
      {"C:" + std::string(127, 'a'), {"C:\\", true, 0}, 64},
      {"C:" + std::string(122, 'a'), {"C:\\BBS", false, 1}, 0},
      {"C:" + std::string(123, 'a'), {"C:\\BBS", false, 1}, 64},
      {std::string(62, 'n'), cut, 0},  // C:, 64, a backslash and 62
      {std::string(63, 'n'), cut, 64},
      {"C:" + std::string(63, 'n'), cut, 64},
      {"C:", {"C:\\", true, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkFullName(c.name, c.dir), c.status)
        << c.name.size() << " bytes behind " << c.dir.shown;
  }
}

TEST(FileName, ClimbingStopsAtTheDepthGiven) {
  const DirectoryView two{"C:\\", true, 2};
  EXPECT_EQ(checkFullName("..\\..\\x", two), 0);
  EXPECT_EQ(checkFullName("..\\..\\..\\x", two), 64);
  EXPECT_EQ(checkFullName("a\\..\\..\\..\\x", two), 0);
  EXPECT_EQ(checkFullName(".\\..\\.\\..\\x", two), 0);
  const DirectoryView root{"", true, 0};
  EXPECT_EQ(checkFullName("/..", root), 64);
  EXPECT_EQ(checkFullName("/a/../x", root), 0);
  EXPECT_EQ(checkFullName("C:\\BBS\\..\\..\\x", {"C:", true, 0}), 64);
  EXPECT_EQ(checkFullName("C:..\\x", {"C:\\", true, 0}), 64);
}

using Vars = std::map<std::string, std::string>;

const std::string kDeep(70, 'd');
// The 64 bytes of a directory end at a backslash: "\" 62 "\" and a "Q".
const std::string kCut = std::string(62, 'q') + "/Q";

// A POSIX tree, and a Windows one (drive letters, a share), in memory.
void posixTree(MemHost& mem) {
  for (const std::string& dir :
       {std::string("/srv/bbs/door"), std::string("/home/sysop"),
        std::string("/var/www"), "/srv/bbs/" + kDeep, "/srv/bbs/" + kCut})
    mem.addDirectory(dir);
  for (const char* file : {"/srv/bbs/PLAYERS.DAT", "/srv/bbs/door/players.dat",
                           "/srv/bbs/door/Players.dat", "/srv/bbs/door/roster",
                           "/var/www/scores.ans"})
    mem.addFile(file, "");
  mem.addDevice("/dev/null");
}

void windowsTree(MemHost& mem) {
  mem.flavor = NameFlavor::Windows;
  for (const char* dir :
       {"/C:/GAMES", "/D:/WORK/DOOR", "/D:/BBS/DOOR", "/UNC/SERVER/SHARE/DOOR",
        "/UNC/SERVER/SHARE/DOOR/SUB"})
    mem.addDirectory(dir);
  mem.addDirectory("/D:/" + std::string(70, 'D') + "/DOOR");
  mem.driveDirectories = {{'C', "C:\\GAMES"}, {'D', "D:\\WORK\\DOOR"}};
}

struct Case {
  bool windows;
  std::optional<std::string> cwd;  // nothing: the working directory is gone
  Vars vars;
  std::string name;
  std::string path;  // the host path to open
  int refusal = 0;   // or the name rules' failure
  HostError error = HostError::None;
  bool device = false;
};

const Vars kC = {{"BRINMOSS_DRIVE_C", "/srv/bbs"}};
const Vars kSrv = {{"BRINMOSS_DRIVE_C", "/srv"}};
const Vars kNested = {{"BRINMOSS_DRIVE_C", "/srv"},
                      {"BRINMOSS_DRIVE_D", "/srv/bbs"}};
const Vars kWinC = {{"BRINMOSS_DRIVE_C", "D:\\BBS"}};
constexpr HostError kNoPath = HostError::PathNotFound;
const std::string kDoor = "/srv/bbs/door";
const std::string kWin = "D:\\WORK\\DOOR";
const std::string kShare = "\\\\SERVER\\SHARE\\DOOR";

const Case kCases[] = {
    // POSIX, inside a mapping: the current drive is the mapped one, and
    // "." and ".." are taken off the DOS path.
    {false, kDoor, kC, "\\PLAYERS.DAT", "/srv/bbs/PLAYERS.DAT"},
    // No exact match: the first in byte order.
    {false, kDoor, kC, "C:PLAYERS.DAT", "Players.dat"},
    {false, kDoor, kC, "players.dat", "players.dat"},
    {false, kDoor, kC, "..\\PLAYERS.DAT", "/srv/bbs/PLAYERS.DAT"},
    {false, kDoor, kC, "C:\\DOOR\\players.dat", "/srv/bbs/door/players.dat"},
    {false, kDoor, kC, "players.dat\\.", "players.dat"},
    {false, kDoor, kSrv, "C:\\NODIR\\..\\BBS\\PLAYERS.DAT",
     "/srv/bbs/PLAYERS.DAT"},
    {false, kDoor, kC, "..\\..\\PLAYERS.DAT", "", 64},  // above the drive
    {false, kDoor, kC, "ROSTER.", "roster"},            // "NAME." is "NAME"
    {false, kDoor, kC, "NEW.", "NEW"},
    {false, kDoor, kC, "/var/www/scores.ans", "/var/www/scores.ans"},
    {false, kDoor, kC, "/var/../srv/x", "/var/../srv/x"},  // as written
    {false, kDoor, kC, "D:\\X", "", 68},
    {false, kDoor, kC, "nodir\\x", "nodir/x", 0, kNoPath},
    {false, kDoor, kC, "players.dat\\x", "players.dat/x", 0, kNoPath},
    {false, "/srv/bbs/" + kDeep, kC, std::string(62, 'n'),
     std::string(62, 'n')},  // the directory counts 64 bytes at most
    {false, "/srv/bbs/" + kDeep, kC, std::string(63, 'n'), "", 64},
    {false, "/srv/bbs/" + kCut, kC, std::string(62, 'n'), std::string(62, 'n')},
    {false, "/srv/bbs/" + kCut, kC, std::string(63, 'n'), "", 64},
    {false, "/srv/bbs/" + kCut, kC, "C:" + std::string(63, 'n'), "", 64},
    // Nested mappings: the longest root is the current drive.
    {false, kDoor, kNested, "x", "x"},
    {false, kDoor, kNested, "\\x", "/srv/bbs/x"},
    {false, kDoor, kNested, "C:x", "/srv/x"},
    {false, kDoor, kNested, "d:x", "x"},
    // Outside every mapping: ".." climbs the real tree, "\" is the host's
    // root.
    {false, "/home/sysop", kC, "x", "x"},
    {false, "/home/sysop", kC, "..\\..\\x", "../../x"},
    {false, "/home/sysop", kC, "..\\..\\..\\x", "", 64},
    {false, "/home/sysop", {}, "\\var\\WWW\\Scores.ANS", "/var/www/scores.ans"},
    {false, "/home/sysop", kC, "C:x", "/srv/bbs/x"},
    {false, "/home/sysop", {}, "C:x", "", 68},
    {false, "/home/sysop", {{"BRINMOSS_DRIVE_Q", "/no/such"}}, "Q:\\x", "", 68},
    // A working directory that is gone: only names that need it fail.
    {false, std::nullopt, kC, "x", "", 68},
    {false, std::nullopt, kC, "\\x", "", 68},
    {false, std::nullopt, kC, "C:\\x", "/srv/bbs/x"},
    {false, std::nullopt, kC, "/var/x", "/var/x"},
    // DOS devices, with any extension, once their directories exist.
    {false, kDoor, kC, "c:\\door\\nul.ans", "/dev/null", 0, {}, true},
    {false, kDoor, kC, "NUL", "/dev/null", 0, {}, true},
    {false, kDoor, kC, "nodir\\NUL", "nodir/NUL", 0, kNoPath, true},
    {false, kDoor, kC, "players.dat\\NUL", "players.dat/NUL", 0, kNoPath, true},
    {false, "/home/sysop", {}, "nodir\\LPT1", "nodir/LPT1", 0, kNoPath, true},
    {false, "/home/sysop", {}, "Lpt3.txt", "/dev/lp2", 0, {}, true},
    {false, "/home/sysop", {}, "AUX", "/dev/ttyS0", 0, {}, true},
    {false,
     "/home/sysop",
     {{"BRINMOSS_DEVICE_LPT1", "/tmp/printer"}},
     "prn",
     "/tmp/printer",
     0,
     {},
     true},
    {false,
     "/home/sysop",
     {{"BRINMOSS_DEVICE_LPT1", "/tmp/printer"},
      {"BRINMOSS_DEVICE_PRN", "/tmp/prn"}},
     "prn",
     "/tmp/prn",
     0,
     {},
     true},
    {false, "/home/sysop", {}, "nullish", "nullish"},

    // Windows outside every mapping: the system's own drives and
    // directories; "/" is "\".
    {true, kWin, {}, "x", "D:\\WORK\\DOOR\\x"},
    {true, kWin, {}, "..\\..\\x", "D:\\x"},
    {true, kWin, {}, "\\x", "D:\\x"},
    {true, kWin, {}, "/a/b", "D:\\a\\b"},
    {true, kWin, {}, "C:x", "C:\\GAMES\\x"},
    {true, kWin, {}, "C:\\x\\.\\y", "C:\\x\\y"},
    {true, kWin, {}, "d:x", "D:\\WORK\\DOOR\\x"},
    {true, kWin, {}, "new.", "D:\\WORK\\DOOR\\new"},  // as DOS stored it
    // 64 bytes of directory at most: D:, 64, a backslash and 62.
    {true,
     "D:\\" + kDeep + "\\DOOR",
     {},
     std::string(62, 'x'),
     "D:\\" + kDeep + "\\DOOR\\" + std::string(62, 'x')},
    {true, "D:\\" + kDeep + "\\DOOR", {}, std::string(63, 'x'), "", 64},
    {true, kWin, {}, "Q:x", "", 68},
    {true, kWin, {}, "Q:\\x", "", 68},
    // Windows inside a mapping.
    {true, "D:\\BBS\\DOOR", kWinC, "\\x", "D:\\BBS\\x"},
    {true, "D:\\BBS\\DOOR", kWinC, "C:x", "D:\\BBS\\DOOR\\x"},
    {true, "D:\\BBS\\DOOR", kWinC, "C:\\BBS\\x", "D:\\BBS\\BBS\\x"},
    {true, kWin, kWinC, "C:x", "D:\\BBS\\x"},
    {true, kWin, {{"BRINMOSS_DRIVE_E", "D:\\NONE"}}, "E:x", "", 68},
    // Under a share no drive is current: "X:name" is behind X's own
    // directory, "\" is the share's root, and the directory below the
    // share counts. Windows alone has such a working directory, and wine
    // mounts no share: only the names are proved, here.
    {true, kShare, {}, "x", "\\\\SERVER\\SHARE\\DOOR\\x"},
    {true, kShare, {}, "\\x", "\\\\SERVER\\SHARE\\x"},
    {true, kShare, {}, "..\\x", "\\\\SERVER\\SHARE\\x"},
    {true, kShare, {}, "..\\..\\x", "", 64},
    {true, kShare, {}, "C:x", "C:\\GAMES\\x"},
    {true, kShare, {}, "d:x", "D:\\WORK\\DOOR\\x"},
    {true,
     kShare,
     {},
     std::string(123, 'x'),
     "\\\\SERVER\\SHARE\\DOOR\\" + std::string(123, 'x')},  // \DOOR\ 123
    {true, kShare, {}, std::string(124, 'x'), "", 64},
    {true, kShare, {}, "SUB\\NUL", "\\\\.\\NUL", 0, {}, true},
    {true,
     kShare,
     {},
     "NODIR\\NUL",
     "\\\\SERVER\\SHARE\\DOOR\\NODIR\\NUL",
     0,
     kNoPath,
     true},
    // Windows devices: only the DOS ones.
    {true, kWin, {}, "NUL", "\\\\.\\NUL", 0, {}, true},
    {true, kWin, {}, "lpt2.prn", "\\\\.\\LPT2", 0, {}, true},
    {true, kWin, {}, "AUX", "\\\\.\\COM1", 0, {}, true},
    {true, kWin, {}, "CON", "CONIN$", 0, {}, true},
    {true,
     kWin,
     {{"BRINMOSS_DEVICE_COM2", "D:\\modem.log"}},
     "COM2",
     "D:\\modem.log",
     0,
     {},
     true},
    {true, kWin, {}, "COM5", "D:\\WORK\\DOOR\\COM5"},
    {true, kWin, {}, "LPT9.TXT", "D:\\WORK\\DOOR\\LPT9.TXT"},
    {true, kWin, {}, "CONOUT$", "D:\\WORK\\DOOR\\CONOUT$"},
};

TEST(FileNames, HostPathOfEachName) {
  for (const Case& c : kCases) {
    MemHost mem;
    if (c.windows) {
      windowsTree(mem);
    } else {
      posixTree(mem);
    }
    mem.cwd = c.cwd.value_or("/gone");
    mem.environment = c.vars;
    const std::string where = (c.windows ? "windows " : "posix ") +
                              c.cwd.value_or("(gone)") + " " + c.name;
    FileNames names(mem);
    const ResolvedName resolved = names.resolve(c.name, false);
    EXPECT_EQ(resolved.refusal, c.refusal) << where;
    if (resolved.refusal == 68) {
      EXPECT_FALSE(resolved.reason.empty()) << where;
    }
    if (resolved.refusal != 0) continue;
    EXPECT_EQ(resolved.path, c.path) << where;
    EXPECT_EQ(resolved.error, c.error) << where;
    EXPECT_EQ(resolved.device != Device::DiskFile, c.device) << where;
  }
}

// Outside every mapping a relative name counts behind "C:\", as DOS
// showed the working directory there: 126 bytes fit, 127 do not, and the
// same holds for the name climbing out with "..".
TEST(FileNames, RelativeNameOutsideEveryMappingCountsBehindTheRoot) {
  MemHost mem;
  posixTree(mem);
  mem.cwd = kDoor;
  FileNames names(mem);
  EXPECT_EQ(names.resolve(std::string(126, 'a'), false).refusal, 0);
  EXPECT_EQ(names.resolve(std::string(127, 'a'), false).refusal, 64);
  EXPECT_EQ(names.resolve("../" + std::string(123, 'a'), false).refusal, 0);
  EXPECT_EQ(names.resolve("../" + std::string(124, 'a'), false).refusal, 64);
}

TEST(FileNames, DevicesAndTheirDirections) {
  MemHost mem;
  windowsTree(mem);
  mem.cwd = kWin;
  FileNames windows(mem);
  EXPECT_EQ(windows.resolve("con", true).path, "CONOUT$");
  EXPECT_EQ(windows.resolve("con", false).path, "CONIN$");
  EXPECT_EQ(windows.resolve("KYBD:", false).path, "CONIN$");
  EXPECT_EQ(windows.resolve("COM2:", true).path, "\\\\.\\COM2");

  MemHost posix;
  posix.environment = {{"BRINMOSS_DEVICE_COM1", "/dev/pts/7"}};
  FileNames names(posix);
  EXPECT_EQ(names.resolve("kybd:", false).path, "/dev/tty");
  EXPECT_EQ(names.resolve("LPT3:bin", true).path, "/dev/lp2");
  // KYBD: reads the console: an override of CON moves it too, one of
  // KYBD alone.
  {
    MemHost con;
    con.environment = {{"BRINMOSS_DEVICE_CON", "/dev/pts/3"}};
    FileNames moved(con);
    EXPECT_EQ(moved.resolve("KYBD:", false).path, "/dev/pts/3");
    EXPECT_EQ(moved.resolve("con", false).path, "/dev/pts/3");
    con.environment = {{"BRINMOSS_DEVICE_KYBD", "/dev/pts/4"}};
    FileNames alone(con);
    EXPECT_EQ(alone.resolve("KYBD:", false).path, "/dev/pts/4");
    EXPECT_EQ(alone.resolve("con", false).path, "/dev/tty");
  }
  // AUX is COM1, under either name.
  const ResolvedName aux = names.resolve("aux", true);
  EXPECT_EQ(aux.path, "/dev/pts/7");
  EXPECT_FALSE(aux.deviceOpen.serialPort);
  const ResolvedName com1 = names.resolve("COM1:1200,N,8,1", true);
  EXPECT_EQ(com1.path, "/dev/pts/7");
  EXPECT_TRUE(com1.deviceOpen.serialPort);
  EXPECT_EQ(com1.deviceOpen.speed, 1200u);
  EXPECT_EQ(com1.deviceOpen.options, "1200,N,8,1");
  // The screen and the console are the run's own: no host path.
  const ResolvedName screen = names.resolve("SCRN:", true);
  EXPECT_EQ(screen.device, Device::Screen);
  EXPECT_EQ(screen.path, "");
}

TEST(FileNames, SerialSpeedMustBeADecimalNumber) {
  MemHost mem;
  FileNames names(mem);
  for (const char* ok : {"COM1:", "COM1:9600,N,8,1", "com2: 1200 ,E",
                         "COM1:4294976896", "COM1:,N"}) {
    EXPECT_EQ(names.resolve(ok, true).refusal, 0) << ok;
  }
  for (const char* bad :
       {"COM1:96O0", "COM1:-1", "COM2:+9600", "COM1:9 600", "COM1:0x10"}) {
    EXPECT_EQ(names.resolve(bad, true).refusal, 64) << bad;
  }
  EXPECT_EQ(names.resolve("", true).refusal, 52);
  EXPECT_EQ(names.resolve("LPT1:X", true).refusal, 64);
}

// Each run reads the environment once and the working directory at most
// once, however many names it resolves.
TEST(FileNames, EnvironmentAndWorkingDirectoryReadOnce) {
  struct Counting : ForwardingHost {
    using ForwardingHost::ForwardingHost;
    std::vector<std::pair<std::string, std::string>> variables(
        std::string_view prefix) override {
      ++variableReads;
      return ForwardingHost::variables(prefix);
    }
    std::optional<std::string> workingDirectory() override {
      ++workingDirectoryReads;
      return ForwardingHost::workingDirectory();
    }
    int variableReads = 0;
    int workingDirectoryReads = 0;
  };
  MemHost mem;
  posixTree(mem);
  mem.cwd = kDoor;
  mem.environment = kC;
  Counting host(mem);
  FileNames names(host);
  for (const char* name : {"players.dat", "..\\PLAYERS.DAT", "C:x", "NUL"})
    EXPECT_EQ(names.resolve(name, false).refusal, 0) << name;
  EXPECT_EQ(host.variableReads, 1);
  EXPECT_EQ(host.workingDirectoryReads, 1);
}

}  // namespace
}  // namespace brinmoss
