// The channel on the real Windows host: the DOS view of names (refusals,
// drives, device names and overrides, the names that are devices only to
// Windows, the OEM code page) and board locks between runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "app/run_sequence.h"
#include "app/verbose_host.h"
#include "host/diagnostics.h"
#include "host/win32/host-win32.h"
#include "tests/run_support.h"
#include "tests/support.h"
#include "tests/verbose_lines.h"
#include "tests/web_outputs.h"
#include "textio/file_name.h"
#include "textio/run.h"

namespace fs = std::filesystem;

namespace brinmoss {
namespace {

using test::failureOf;
using test::TempDir;
using test::Variable;

// The names in a directory, as the directory lists them (asking for a path
// that ends in COM5 could open the device on some versions of Windows).
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Writes `bytes` to what `name` opens.
int writeTo(const std::string& name, const std::string& bytes) {
  Win32Host host;
  brinmoss::Run run(host);
  return failureOf([&] {
    run.channel.openOutput(name);
    for (const char c : bytes)
      run.channel.writeByte(static_cast<std::uint8_t>(c));
    run.channel.close();
  });
}

// The failure that opening `name` meets, or -1.
int openStatus(const char* name, bool output) {
  Win32Host host;
  brinmoss::Run run(host);
  return failureOf([&] {
    if (output) {
      run.channel.openOutput(name);
    } else {
      run.channel.openInput(name);
    }
    run.channel.close();
  });
}

// The Win32 host with its seam failing the `nth` system call of `action`.
class FailingHost : public Win32Host {
 public:
  FailingHost(HostAction action, int nth, DWORD error)
      : action_(action), nth_(nth), error_(error) {}

 protected:
  unsigned long injectedError(HostAction action) override {
    return action == action_ && ++seen_ == nth_ ? error_ : 0;
  }

 private:
  HostAction action_;
  int nth_;
  DWORD error_;
  int seen_ = 0;
};

// The system's words for `error`, as the host gives them.
std::string systemWords(DWORD error) {
  char text[512] = {};
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, sizeof text, nullptr);
  std::string words(text, n);
  while (!words.empty() &&
         (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
    words.pop_back();
  return words;
}

// Every fallible call of a run, failing once through the host's seam: the
// failure number, and the --verbose failure line that names the host path
// of the failed call and the system's own words. Both boards exist and are
// replaced whole, but where a case makes the colour board new.
TEST(Win32Host, EveryCallFailingTellsItsPathAndWords) {
  const struct Case {
    const char* what;
    HostAction action;
    int nth;  // which call of the action in the run
    DWORD error;
    int board;  // 0: a.ans exists, 1: it does not, 2: it has a second link
    int status;
    const char* file;  // the file the line names; "": no failure line
  } cases[] = {
      {"open", HostAction::Open, 3, ERROR_ACCESS_DENIED, 0, 75, "a.ans"},
      {"create", HostAction::Create, 1, ERROR_DISK_FULL, 0, 61,
       "a.ans.brinmoss-new"},
      {"create a board that does not exist", HostAction::Create, 1,
       ERROR_DISK_FULL, 1, 67, "a.ans.brinmoss-new"},
      {"read", HostAction::Read, 1, ERROR_CRC, 0, 57, "Brinmoss.CFG"},
      {"write", HostAction::Write, 1, ERROR_DISK_FULL, 0, 61,
       "a.ans.brinmoss-new"},
      {"write", HostAction::Write, 1, ERROR_HANDLE_DISK_FULL, 0, 61,
       "a.ans.brinmoss-new"},
      {"write", HostAction::Write, 1, ERROR_CRC, 0, 57, "a.ans.brinmoss-new"},
      {"seek", HostAction::Seek, 1, ERROR_DISK_FULL, 0, 61,
       "a.ans.brinmoss-new"},
      {"seek", HostAction::Seek, 1, ERROR_CRC, 0, 57, "a.ans.brinmoss-new"},
      {"cut", HostAction::Cut, 1, ERROR_DISK_FULL, 2, 61, "a.ans"},
      {"lock", HostAction::Lock, 1, ERROR_CRC, 0, 57, "a.ans"},
      // What the board is, asked at its open (the configuration's and
      // the roster's come first), and once it is locked: the run fails
      // and the board stays.
      {"facts", HostAction::Facts, 3, ERROR_CRC, 0, 57, "a.ans"},
      {"facts", HostAction::Facts, 4, ERROR_CRC, 0, 57, "a.ans"},
      {"replace", HostAction::Replace, 1, ERROR_DISK_FULL, 0, 61, "a.ans"},
      // A viewer holds the board open: written in place, nothing to tell.
      {"replace", HostAction::Replace, 1, ERROR_SHARING_VIOLATION, 0, 0, ""},
      // The leftover of a killed run that is not there: nothing to tell.
      {"remove", HostAction::Remove, 1, ERROR_ACCESS_DENIED, 0, 0, ""},
      {"close", HostAction::Close, 3, ERROR_DISK_FULL, 0, 61,
       "a.ans.brinmoss-new"},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.what) + " " + std::to_string(c.error);
    TempDir dir;
    dir.write("Brinmoss.CFG", test::config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", "10\r\nAnn\r\n20\r\nBob\r\n");
    if (c.board != 1) dir.write("a.ans", "old\r\n");
    if (c.board == 2)
      fs::create_hard_link(dir.path() / "a.ans", dir.path() / "linked");
    dir.write("a.txt", "old\r\n");
    const std::string told =
        (dir.path().parent_path() / "verbose.txt").string();
    std::FILE* out = std::fopen(told.c_str(), "w+");
    ASSERT_NE(out, nullptr);
    FailingHost host(c.action, c.nth, c.error);
    EXPECT_EQ(runVerbose(host, out, {.noWait = true}), c.status) << label;
    std::fclose(out);
    std::string lines;
    {
      std::ifstream in(told, std::ios::binary);
      // Standard error's text mode, without its CR.
      for (std::istreambuf_iterator<char> at(in), end; at != end; ++at)
        if (*at != '\r') lines += *at;
    }
    fs::remove(told);
    // The new file's own part (the process number) told as written.
    static const std::regex kOwnPart(R"(\.brinmoss-new\.\d+)");
    lines = std::regex_replace(lines, kOwnPart, ".brinmoss-new");
    if (c.status != 0 && c.board == 0) {
      EXPECT_EQ(dir.read("a.ans"), "old\r\n") << label;
    }
    if (*c.file == '\0') {
      EXPECT_EQ(lines.find(": '"), std::string::npos) << label << "\n" << lines;
      continue;
    }
    // The host path of the file, as the step's line names it.
    const std::string step =
        *c.file == 'B' ? "reading 'Brinmoss.CFG' as " : "writing 'a.ans' as ";
    const std::size_t at = lines.find(step);
    ASSERT_NE(at, std::string::npos) << label << "\n" << lines;
    std::string path = lines.substr(at + step.size());
    path = path.substr(0, path.find('\n'));
    if (std::string(c.file).find(".brinmoss-new") != std::string::npos)
      path += ".brinmoss-new";
    const std::string expected =
        " as " + path + ": " + systemWords(c.error) + "\n";
    EXPECT_NE(lines.find(expected), std::string::npos)
        << label << ": expected ..." << expected << lines;
  }
}

TEST(Win32Host, RefusalsFromWin32Errors) {
  TempDir dir;
  dir.write("locked.txt", "x");
  fs::create_directories("adir");
  HANDLE exclusive = CreateFileA("locked.txt", GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(openStatus("locked.txt", false), 70);
  EXPECT_EQ(openStatus("locked.txt", true), 70);
  CloseHandle(exclusive);
  EXPECT_EQ(openStatus("locked.txt", false), -1);
  EXPECT_EQ(openStatus("missing.txt", false), 53);
  EXPECT_EQ(openStatus("nodir\\x.txt", false), 76);
  EXPECT_EQ(openStatus("nodir\\x.txt", true), 76);
  EXPECT_EQ(openStatus("adir", false), 75);
  EXPECT_EQ(openStatus("Q:\\x.txt", false), 68);
}

TEST(Win32Host, DeviceNamesAreHostDevices) {
  TempDir dir;
  // Still the device once "." and ".." are off, inside a mapping and
  // outside every one: nothing is created.
  for (const char* name : {"NUL\\.", "nul.txt\\x\\..", "C:NUL\\."}) {
    const Variable c("BRINMOSS_DRIVE_C", dir.path().string());
    EXPECT_EQ(writeTo(name, "x"), -1) << name;
  }
  {
    const Variable lpt1("BRINMOSS_DEVICE_LPT1", "NUL");
    EXPECT_EQ(writeTo("lpt1.txt\\x\\..\\.", "x"), -1);
  }
  const std::set<std::string> made = namesIn(dir.path());
  // A file made under a device's name goes only by the full-path form (the
  // plain path is the device); the directory is left empty either way.
  for (const std::string& name : made)
    DeleteFileA(("\\\\?\\" + (dir.path() / name).string()).c_str());
  EXPECT_TRUE(made.empty());
  Win32Host host;
  brinmoss::Run run(host);
  run.channel.openOutput("NUL");
  EXPECT_EQ(run.channel.kind(), Device::HostDevice);
  run.channel.writeByte('x');
  run.channel.close();
  run.channel.openOutput("new.txt");
  EXPECT_EQ(run.channel.kind(), Device::DiskFile);
  run.channel.close();
  EXPECT_TRUE(fs::exists("new.txt"));
  // Creating a file that exists already leaves it as it is.
  dir.write("old.txt", "kept");
  EXPECT_EQ(host.createFile("old.txt"), HostError::None);
  EXPECT_EQ(dir.read("old.txt"), "kept");
}

// A link that leads nowhere, used as a folder: what stands behind it is a
// path not found, as on Linux, for the roster, a board and a device alike,
// and nothing is created. The link is the system's own (under wine a
// reparse point of its own) and, run by tests/with_wine_links.py, a Unix
// link in wine's drive C, as a tree copied onto a Linux disk has.
TEST(Win32Host, DanglingLinkAsAFolderIsPathNotFound) {
  TempDir dir;
  const auto check = [](const fs::path& folder) {
    SCOPED_TRACE(folder.string());
    fs::current_path(folder);
    EXPECT_EQ(openStatus("dangling\\roster.txt", false), 76);
    EXPECT_EQ(openStatus("dangling\\scores.ans", true), 76);
    EXPECT_EQ(openStatus("DANGLING\\x\\y.txt", true), 76);
    EXPECT_EQ(openStatus("dangling\\NUL", true), 76);
    EXPECT_EQ(openStatus("roster.txt", false), 53);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_FALSE(fs::exists(folder / "scores.ans"));
  };
  // Made as a relative link: the system needs no target for it.
  const bool made = CreateSymbolicLinkW(
                        (dir.path() / "dangling").wstring().c_str(), L"nowhere",
                        SYMBOLIC_LINK_FLAG_DIRECTORY |
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  if (made) check(dir.path());
  if (const char* unix = std::getenv("BRINMOSS_TEST_LINKS_FOLDER")) {
    check(unix);
  } else if (!made) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  fs::current_path(dir.path());
}

// BRINMOSS_DRIVE_<letter> maps a DOS drive onto a folder; inside it that
// drive is the current one. A drive without a variable is the system's
// own.
TEST(Win32Host, DriveMappingsAndTheSystemsOwnDrives) {
  TempDir dir;
  dir.write("bbs/ROSTER.TXT", "1\r\nA\r\n");
  fs::create_directories("bbs/door");
  const std::string own = (dir.path() / "bbs" / "ROSTER.TXT").string();
  EXPECT_EQ(openStatus(own.c_str(), false), -1);
  {
    const Variable c("BRINMOSS_DRIVE_C", (dir.path() / "bbs").string());
    fs::current_path("bbs/door");
    for (const char* name : {"C:\\ROSTER.TXT", "\\roster.txt", "/ROSTER.TXT",
                             "..\\ROSTER.TXT", "C:..\\ROSTER.TXT"}) {
      EXPECT_EQ(openStatus(name, false), -1) << name;
    }
    EXPECT_EQ(openStatus("..\\..\\ROSTER.TXT", false), 64);
    EXPECT_EQ(openStatus("C:new.txt", true), -1);
    EXPECT_TRUE(namesIn(dir.path() / "bbs" / "door").count("new.txt"));
    Win32Host host;
    FileNames names(host);
    EXPECT_EQ(names.resolve("C:\\ROSTER.TXT", false).path,
              fs::canonical(dir.path() / "bbs").string() + "\\ROSTER.TXT");
    // Drives of the system stay as they are.
    EXPECT_EQ(openStatus(own.c_str(), false), own[0] == 'C' ? 76 : -1);
    fs::current_path(dir.path());
  }
  const Variable missing("BRINMOSS_DRIVE_E", (dir.path() / "none").string());
  EXPECT_EQ(openStatus("E:\\x.txt", false), 68);
  EXPECT_EQ(openStatus("E:x.txt", true), 68);
}

// The current drive is the working directory's own: a run started in
// C:\...\BBS\DOORS\TARNHOLD, where another drive letter stands for the BBS
// folder, writes "\DISPLAY\SCORES.ANS" on the drive it was started on,
// and a run started through the other letter on that letter. Run by
// tests/with_wine_links.py, whose letter is a link in wine's dosdevices
// (wine's DefineDosDevice gives no letter that files can be reached
// through). What wine cannot show: whether the system resolves a folder
// and a letter standing for it to one real path, as a mapping is found by
// (wine names each by the drive it was reached through); that is proved
// in memory (the names test).
TEST(Win32Host, CurrentDriveIsTheWorkingDirectorysOwn) {
  const char* folder = std::getenv("BRINMOSS_TEST_LINKS_FOLDER");
  const char* letter = std::getenv("BRINMOSS_TEST_ALIAS_DRIVE");
  if (folder == nullptr || letter == nullptr)
    GTEST_SKIP() << "no drive letter for a folder (tests/with_wine_links.py)";
  const fs::path before = fs::current_path();
  const auto pathOf = [](const std::string& name) {
    Win32Host host;
    FileNames names(host);
    return names.resolve(name, true).path;
  };
  fs::current_path(fs::path(folder) / "BBS" / "DOORS" / "TARNHOLD");
  const std::string started = fs::current_path().string();
  EXPECT_EQ(pathOf("\\DISPLAY\\SCORES.ANS"),
            started.substr(0, 2) + "\\DISPLAY\\SCORES.ANS");
  EXPECT_EQ(pathOf("x.txt"), started + "\\x.txt");
  const std::string other = std::string(letter) + ":";
  ASSERT_TRUE(SetCurrentDirectoryA((other + "\\DOORS\\TARNHOLD").c_str()));
  EXPECT_EQ(pathOf("\\DISPLAY\\SCORES.ANS"), other + "\\DISPLAY\\SCORES.ANS");
  EXPECT_EQ(pathOf("..\\x.txt"), other + "\\DOORS\\x.txt");
  fs::current_path(before);
}

// BRINMOSS_DEVICE_<NAME> replaces the device for every name of it; a
// device that is a regular file receives exactly the board.
TEST(Win32Host, DeviceOverridesForEveryNameOfTheDevice) {
  TempDir dir;
  const std::string printer = (dir.path() / "printer.out").string();
  const Variable lpt1("BRINMOSS_DEVICE_LPT1", printer);
  for (const char* name : {"LPT1", "prn", "lpt1.txt", "LPT1:", "LPT1:BIN"}) {
    dir.write("printer.out", std::string(100, 'x'));
    EXPECT_EQ(writeTo(name, "ab"), -1) << name;
    EXPECT_EQ(dir.read("printer.out"), "ab") << name;
  }
  const Variable nul("BRINMOSS_DEVICE_NUL", printer);
  EXPECT_EQ(writeTo("nul", "n"), -1);
  EXPECT_EQ(dir.read("printer.out"), "n");
  const Variable com2("BRINMOSS_DEVICE_COM2", printer);
  EXPECT_EQ(writeTo("COM2", "c"), -1);
  EXPECT_EQ(dir.read("printer.out"), "c");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"printer.out"});
}

// A DOS device that the machine does not have is unavailable, to read and
// to write, and nothing is created in its place.
TEST(Win32Host, MissingDevicesAreUnavailable) {
  TempDir dir;
  const Variable lpt2("BRINMOSS_DEVICE_LPT2",
                      (dir.path() / "no" / "lpt2").string());
  const Variable com1("BRINMOSS_DEVICE_COM1",
                      (dir.path() / "no" / "com1").string());
  for (const char* name : {"LPT2", "lpt2.txt", "LPT2:", "AUX", "COM1:"}) {
    EXPECT_EQ(openStatus(name, true), 68) << name;
    if (std::string(name) != "LPT2:") {
      EXPECT_EQ(openStatus(name, false), 68) << name;
    }
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());
  // The machine's own ports, where this machine lacks one.
  for (const char* port : {"LPT3", "COM4"}) {
    HANDLE h =
        CreateFileA((std::string("\\\\.\\") + port).c_str(), GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      continue;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
      continue;
    EXPECT_EQ(openStatus(port, true), 68) << port;
    EXPECT_EQ(openStatus(port, false), 68) << port;
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Names that only Windows takes for devices are files, as under DOS.
//
// Under wine these tests prove the program's mapping of names (which names
// are devices, which are opened through the full-path form), not Windows'
// own device rules: wine decides by itself which names are devices in a
// plain path, and has no console for CON as a roster (raw console input is
// not tested here), so what Windows itself does with COM5 or CONIN$ in a
// plain path, and SetConsoleMode on a real console, are not proven.
TEST(Win32Host, WindowsOnlyDeviceNamesAreFiles) {
  TempDir dir;
  const char* names[] = {"COM5",     "com9.log", "LPT4",
                         "LPT9.TXT", "CONIN$",   "CONOUT$"};
  for (const char* name : names) {
    EXPECT_EQ(writeTo(name, name), -1) << name;
    EXPECT_EQ(openStatus(name, false), -1) << name;
  }
  const std::set<std::string> made(std::begin(names), std::end(names));
  EXPECT_EQ(namesIn(dir.path()), made);
  {
    Win32Host host;
    brinmoss::Run run(host);
    run.channel.openInput("com9.log");
    EXPECT_EQ(run.channel.readLine().bytes(), "com9.log");
    run.channel.close();
  }
  // Only the full-path form removes them again.
  for (const char* name : names) {
    const std::string full = "\\\\?\\" + (dir.path() / name).string();
    EXPECT_TRUE(DeleteFileA(full.c_str())) << name;
  }
}

// A name's bytes 128 to 255 are the DOS code page's: the file a DOS
// configuration named is the file that opens.
TEST(Win32Host, NamesAreInTheOemCodePage) {
  TempDir dir;
  const char name[] = "\x82t\x82.txt";  // "été" in code page 437
  wchar_t wide[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(CP_OEMCP, 0, name, -1, wide, MAX_PATH), 0);
  wchar_t ansi[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, name, -1, ansi, MAX_PATH), 0);
  if (std::wstring(wide) == ansi)
    GTEST_SKIP() << "the OEM and ANSI code pages agree on these bytes here";
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "1\r\n", 3, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(openStatus(name, false), -1);
  // A board named so replaces that file rather than making another.
  EXPECT_EQ(openStatus(name, true), -1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
}

// A host name that the DOS code page cannot hold is kept as it is, never
// mapped to a near one: a run in "doorł" reads doorł's files and writes
// its boards there, not doorl's; one in "door€" or "door中" runs as in any
// folder; a mapping onto such a folder is that folder.
TEST(Win32Host, HostNamesAreNeverApproximated) {
  TempDir dir;
  const std::wstring top = dir.path().wstring();
  const auto make = [&](const std::wstring& name, const std::string& text) {
    const std::wstring folder = top + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE file = CreateFileW((folder + L"\\roster.txt").c_str(), GENERIC_WRITE,
                              0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
    CloseHandle(file);
    return folder;
  };
  make(L"doorl", "decoy");
  for (const wchar_t* name : {L"door\u0142", L"door\u20ac", L"door\u4e2d"}) {
    const std::wstring folder = make(name, "own");
    SCOPED_TRACE(std::to_string(folder.back()));
    const auto readsOwn = [&](const char* roster, const char* board) {
      Win32Host host;
      brinmoss::Run run(host);
      std::string line;
      const int status = failureOf([&] {
        run.channel.openInput(roster);
        line = std::string(run.channel.readLine().bytes());
        run.channel.close();
        run.channel.openOutput(board);
        run.channel.writeByte('b');
        run.channel.close();
      });
      EXPECT_EQ(status, -1) << roster;
      EXPECT_EQ(line, "own") << roster;
      EXPECT_NE(
          GetFileAttributesW(
              (folder + L"\\" + fs::path(board).filename().wstring()).c_str()),
          INVALID_FILE_ATTRIBUTES)
          << board;
    };
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    readsOwn("roster.txt", "a.ans");
    readsOwn("ROSTER.TXT", "nodir\\..\\b.ans");
    SetCurrentDirectoryW(top.c_str());
    ASSERT_TRUE(SetEnvironmentVariableW(L"BRINMOSS_DRIVE_Q", folder.c_str()));
    readsOwn("Q:\\roster.txt", "Q:\\c.ans");
    SetEnvironmentVariableW(L"BRINMOSS_DRIVE_Q", nullptr);
  }
  EXPECT_EQ(namesIn(dir.path() / "doorl"), std::set<std::string>{"roster.txt"});
}

// Removes the directory at the long-path form `path` and all below it:
// the library cannot remove a tree this deep.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// Names reach the system through its wide calls and the long-path form:
// from a working directory deeper than 260 bytes the configuration is
// found and a board of 62 bytes is written, as from any other.
TEST(Win32Host, DeepWorkingDirectoryHasNoPathLimit) {
  TempDir dir;
  const std::wstring top = L"\\\\?\\" + dir.path().wstring();
  std::wstring deep = top;
  for (int k = 0; k < 5; ++k) {
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + k));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()))
      << "no working directory this deep here";
  HANDLE cfg = CreateFileW((deep + L"\\Brinmoss.CFG").c_str(), GENERIC_WRITE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(cfg, INVALID_HANDLE_VALUE);
  CloseHandle(cfg);
  EXPECT_EQ(openStatus("Brinmoss.CFG", false), -1);
  const std::string board(62, 'b');
  EXPECT_EQ(openStatus(board.c_str(), true), -1);
  EXPECT_NE(
      GetFileAttributesW(
          (deep + L"\\" + std::wstring(board.begin(), board.end())).c_str()),
      INVALID_FILE_ATTRIBUTES);
  SetCurrentDirectoryW(dir.path().wstring().c_str());
  removeTree(top + L"\\" + std::wstring(60, L'a'));
}

// The hints of --verbose on Windows speak its terms: a command that ends
// every line in CR LF and keeps every other byte, attrib -r for a
// read-only board, mkdir for a missing folder.
TEST(Win32Host, VerboseHintsInWindowsTerms) {
  const struct {
    const char* label;
    std::string config;
    std::string roster;
    bool readOnlyBoard;
    int status;
    std::string hint;  // after "brinmoss: "; {dir}: the folder of the run
  } cases[] = {
      {"LF line ends", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", "1\nA\n", false,
       62,
       "'r.txt': lines end at CR; this file has LF line ends only: "
       "powershell -NoProfile -Command \"$e=[Text.Encoding]::GetEncoding("
       "28591); $t=$e.GetString([IO.File]::ReadAllBytes('{dir}\\r.txt')) "
       "-replace "
       "'\\r?\\n', ([string][char]13 + [char]10); "
       "[IO.File]::WriteAllBytes('{dir}\\r.txt', $e.GetBytes($t))\" ends every "
       "line "
       "in CR LF and keeps every other byte"},
      {"a read-only board", "r.txt\r\na.ans\r\np.txt\r\nYes\r\n", "1\r\nA\r\n",
       true, 75,
       "'a.ans': the file is read-only (its read-only attribute is set): "
       "attrib -r {dir}\\a.ans"},
      {"a missing folder", "r.txt\r\nNODIR\\a.ans\r\np.txt\r\nYes\r\n",
       "1\r\nA\r\n", false, 76,
       "'NODIR\\a.ans': the folder {dir}\\NODIR does not exist: mkdir "
       "{dir}\\NODIR"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("Brinmoss.CFG", c.config);
    dir.write("r.txt", c.roster);
    if (c.readOnlyBoard) {
      dir.write("a.ans", "old");
      ASSERT_TRUE(SetFileAttributesA("a.ans", FILE_ATTRIBUTE_READONLY));
    }
    Win32Host host;
    int status = -1;
    const std::string lines = test::verboseLines(host, &status);
    if (c.readOnlyBoard) SetFileAttributesA("a.ans", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(status, c.status) << c.label;
    std::string hint = c.hint;
    const std::string here = fs::current_path().string();
    for (std::size_t at; (at = hint.find("{dir}")) != std::string::npos;)
      hint.replace(at, 5, here);
    EXPECT_NE(lines.find("\nbrinmoss: " + hint + "\n"), std::string::npos)
        << c.label << "\n"
        << lines;
  }
}

// A board open for output is locked beyond its end: a viewer still reads
// it, and a second run waits (announcing the wait once, as it begins),
// then fails with "Permission denied".
TEST(Win32Host, BoardLockStopsASecondRunNotAReader) {
  TempDir dir;
  dir.write("board.txt", "old board");
  Win32Host host;
  brinmoss::Run run(host);
  run.channel.openOutput("board.txt");
  HANDLE viewer =
      CreateFileA("board.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  char seen[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(viewer, seen, sizeof seen, &got, nullptr));
  EXPECT_EQ(std::string(seen, got), "old board");
  CloseHandle(viewer);
  test::ShortLockWait<Win32Host> second;
  // The wait is announced once, as it begins.
  int told = 0;
  second.setLockWaitNotice([&] { ++told; });
  brinmoss::Run other(second);
  EXPECT_EQ(failureOf([&] { other.channel.openOutput("board.txt"); }), 70);
  EXPECT_EQ(told, 1);
  run.channel.close();
  EXPECT_EQ(failureOf([&] {
              other.channel.openOutput("board.txt");
              other.channel.close();
            }),
            -1);
}

}  // namespace
}  // namespace brinmoss

namespace brinmoss {
namespace {

// Which file a path names now: its volume and index.
std::uint64_t fileIndexOf(const fs::path& path) {
  HANDLE h = CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
         info.nFileIndexLow;
}

// A board is written into a new file that takes its place once closed,
// keeping the old one's attributes; a reader holding the board open with
// delete sharing keeps reading the old one. A reader without delete sharing
// makes the run write in place. A run that fails leaves the old board
// whole and no new file. What wine cannot show: a full disk (it has no
// small volume to fill), and whether a reader on a network share sees the
// rename at once; the in-place case for a second hard link is proved on
// Linux (wine's file index of a link follows the host's).
TEST(Win32Host, BoardIsReplacedWholeOrInPlaceForAReader) {
  TempDir dir;
  const fs::path board = dir.path() / "scores.ans";
  {
    dir.write("scores.ans", "old board");
    SetFileAttributesW(board.wstring().c_str(),
                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    const std::uint64_t before = fileIndexOf(board);
    // A viewer that shares delete, as a careful one does.
    HANDLE reader =
        CreateFileW(board.wstring().c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writeTo("SCORES.ANS", "new board"), -1);
    char seen[32] = {};
    DWORD got = 0;
    ReadFile(reader, seen, sizeof seen, &got, nullptr);
    CloseHandle(reader);
    EXPECT_EQ(std::string(seen, got), "old board");
    EXPECT_EQ(dir.read("scores.ans"), "new board");
    EXPECT_NE(fileIndexOf(board), before);
    EXPECT_NE(
        GetFileAttributesW(board.wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN,
        0u);
    SetFileAttributesW(board.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"scores.ans"});
  }
  {
    dir.write("scores.ans", "old board, longer");
    const std::uint64_t before = fileIndexOf(board);
    // A viewer that shares reading and writing only: in place.
    HANDLE reader = CreateFileW(board.wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writeTo("scores.ans", "in place"), -1);
    CloseHandle(reader);
    EXPECT_EQ(dir.read("scores.ans"), "in place");
    EXPECT_EQ(fileIndexOf(board), before);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"scores.ans"});
  }
  {
    // A run that fails while the board is open, its first block written
    // out: the end of the run leaves the old board.
    dir.write("scores.ans", "old board");
    Win32Host host;
    brinmoss::Run run(host);
    run.channel.openOutput("scores.ans");
    run.channel.write(std::string(600, 'x'));
    run.channel.closeAll();
    EXPECT_EQ(dir.read("scores.ans"), "old board");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"scores.ans"});
  }
}

// A viewer that opens the board while the run writes it, without delete
// sharing (as fopen does), never costs the night: the replacement is
// refused, the new content goes into the board in place (the viewer shares
// writing), and nothing is left beside it. A board that is a symbolic link
// keeps its link and its target, which takes the new content.
TEST(Win32Host, AViewerOrALinkNeverCostsTheNight) {
  TempDir dir;
  const fs::path board = dir.path() / "scores.ans";
  {
    dir.write("scores.ans", "old board, longer than the new");
    const std::uint64_t before = fileIndexOf(board);
    Win32Host host;
    brinmoss::Run run(host);
    run.channel.openOutput("scores.ans");
    run.channel.write("new board");
    HANDLE viewer = CreateFileW(board.wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    run.channel.close();
    CloseHandle(viewer);
    EXPECT_EQ(dir.read("scores.ans"), "new board");
    EXPECT_EQ(fileIndexOf(board), before);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"scores.ans"});
  }
  {
    fs::create_directories(dir.path() / "real");
    dir.write("real/target.ans", "old board");
    const fs::path link = dir.path() / "linked.ans";
    // Where the system makes no link that it can follow (this wine makes
    // one that names nothing), there is nothing to show.
    if (!CreateSymbolicLinkW(link.wstring().c_str(), L"real\\target.ans", 0) ||
        GetFileAttributesW(link.wstring().c_str()) == INVALID_FILE_ATTRIBUTES) {
      std::printf(
          "skipped (no symbolic link the system follows): a board that is a "
          "link\n");
      return;
    }
    EXPECT_EQ(writeTo("linked.ans", "new board"), -1);
    // The target has the new board, so the link still leads to it.
    EXPECT_EQ(dir.read("real/target.ans"), "new board");
    EXPECT_EQ(dir.read("linked.ans"), "new board");
    EXPECT_EQ(namesIn(dir.path() / "real"),
              std::set<std::string>{"target.ans"});
  }
}

// A COM1: roster overridden by a regular file is read as a file (a serial
// port's own calls would refuse a file handle).
TEST(Win32Host, SerialRosterOverriddenByAFileIsReadAsAFile) {
  TempDir dir;
  dir.write("roster.dat", "10\r\nAlice\r\n");
  const Variable com1("BRINMOSS_DEVICE_COM1",
                      (dir.path() / "roster.dat").string());
  Win32Host host;
  brinmoss::Run run(host);
  std::string first;
  const int status = failureOf([&] {
    run.channel.openInput("COM1:");
    first = std::string(run.channel.readLine().bytes());
    run.channel.close();
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(first, "10");
}

}  // namespace
}  // namespace brinmoss

namespace brinmoss {
namespace {

// The local offset now, as the system gives it: local time less UTC, in
// whole minutes, as ISO 8601 writes it.
std::string systemOffset() {
  SYSTEMTIME local;
  SYSTEMTIME utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  FILETIME l;
  FILETIME u;
  SystemTimeToFileTime(&local, &l);
  SystemTimeToFileTime(&utc, &u);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<long long>(
        (static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
        t.dwLowDateTime);
  };
  // Rounded to the minute: the two readings lie a moment apart.
  const long long minutes = (ticks(l) - ticks(u) + 300000000LL) / 600000000LL;
  const long long size = minutes < 0 ? -minutes : minutes;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02lld:%02lld", minutes < 0 ? '-' : '+',
                size / 60, size % 60);
  return text;
}

// The page and the data that Windows writes are the in-memory host's, but
// for the moment of the update; the data's update is the plain board's row
// with the system's offset.
TEST(Win32Run, WebPageAndRankingDataAsEveryHostWritesThem) {
  for (const test::WebRoster& r : test::webRosters()) {
    Win32Host host;
    test::checkOnHost(host, r, systemOffset());
  }
}

}  // namespace
}  // namespace brinmoss
