// The built program on the real host: the command line and what --verbose adds.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

// Options that do not run the job touch no file; an unknown option is one
// line on standard error.
TEST(Options, HelpVersionAndUnknownOptionsOpenNoFile) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // what standard output begins with
    bool error;       // one line on standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"-h"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"/?"}, 0, "Usage: brinmoss [OPTION]...\n", false},
      {{"--version"}, 0, "brinmoss " BRINMOSS_VERSION "\nCopyright", false},
      {{"--verbose", "--help"}, 0, "Usage: brinmoss", false},
      {{"--frobnicate"}, 2, "", true},
      {{"-x", "--help"}, 2, "", true},
      {{"-"}, 2, "", true},
      {{"--html"}, 2, "", true},
      {{"--json="}, 2, "", true},
      {{"--html=a.html", "--html=b.html"}, 2, "", true},
  };
  for (const auto& c : cases) {
    Workdir dir("options");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    dir.write("a.txt", "old board");
    const auto before = dir.tree();
    const int status = exitStatus(launch({.dir = dir.path(), .args = c.args}));
    const std::string label = c.args.front();
    EXPECT_EQ(status, c.status) << label;
    // The test's own record of standard output is the only new file.
    auto after = dir.tree();
    const std::string out = after["stdout"];
    after.erase("stdout");
    EXPECT_EQ(after, before) << label;
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << label;
    const std::string errors = dir.errors();
    if (c.error) {
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      EXPECT_NE(errors.find("'brinmoss --help'"), std::string::npos);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(errors, "") << label;
    }
  }
  Workdir dir("version");
  exitStatus(launch({.dir = dir.path(), .args = {"--version"}}));
  EXPECT_NE(dir.read("stdout").find("\nLicense MIT"), std::string::npos);
}

// --help and --version into an output that takes nothing fail as GNU
// programs do: the reason on standard error, status 1.
TEST(Options, HelpAndVersionIntoAFullOrClosedOutput) {
  const struct {
    const char* what;
    const char* reason;
  } outputs[] = {
      {"full", "No space left on device"},
      {"closed", "Bad file descriptor"},
      {"without reader", "Broken pipe"},
  };
  for (const auto& output : outputs) {
    for (const char* option : {"--help", "--version"}) {
      Workdir dir("help-out");
      const std::string what = std::string(option) + " " + output.what;
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      close(ends[0]);  // a reader gone before the first byte
      const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      const bool closed = std::string(output.what) == "closed";
      const int out = std::string(output.what) == "full" ? full : ends[1];
      const pid_t child = launch({.dir = dir.path(),
                                  .args = {option},
                                  .out = out,
                                  .prepare = [closed] {
                                    if (closed) close(1);
                                    return true;
                                  }});
      close(ends[1]);
      close(full);
      EXPECT_EQ(exitStatus(child), 1) << what;
      EXPECT_EQ(dir.errors(),
                std::string("brinmoss: write error: ") + output.reason + "\n")
          << what;
    }
  }
}

// --verbose and ignored arguments change no byte of standard output or of
// the boards; --verbose names each file step, and beside a failure the
// host's reason, on standard error. A run without options writes nothing
// there.
TEST(Options, VerboseWritesOnlyToStandardError) {
  Workdir dir("verbose");
  dir.write("Brinmoss.CFG", config("ROSTER.TXT", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 0);
  EXPECT_EQ(dir.errors(), "");
  const std::string out = dir.read("stdout");
  const std::string ansi = maskUpdate(dir.read("a.ans"));
  const std::string plain = maskUpdate(dir.read("a.txt"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"},
                                               {"--verbose", "--no-wait"},
                                               {"event.dat"}}) {
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = args})), 0);
    EXPECT_EQ(dir.read("stdout"), out) << args.front();
    EXPECT_EQ(maskUpdate(dir.read("a.ans")), ansi) << args.front();
    EXPECT_EQ(maskUpdate(dir.read("a.txt")), plain) << args.front();
  }
  EXPECT_EQ(dir.errors(), "");  // an argument that is no option is ignored
  exitStatus(launch({.dir = dir.path(), .args = {"-v"}}));
  const std::string real = fs::canonical(dir.path()).string();
  EXPECT_EQ(dir.errors(), "brinmoss: reading 'Brinmoss.CFG' as " + real +
                              "/Brinmoss.CFG\n"
                              "brinmoss: reading 'ROSTER.TXT' as " +
                              real +
                              "/roster.txt\n"
                              "brinmoss: writing 'a.ans' as " +
                              real +
                              "/a.ans\n"
                              "brinmoss: writing 'a.txt' as " +
                              real + "/a.txt\n");

  dir.write("Brinmoss.CFG", config("missing.txt", "a.ans", "a.txt"));
  EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 53);
  EXPECT_EQ(dir.errors(), "");
  const std::string failed = dir.read("stdout");
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = {"--verbose"}})), 53);
  EXPECT_EQ(dir.read("stdout"), failed);
  EXPECT_NE(
      dir.errors().find("brinmoss: File not found: 'missing.txt' as " + real +
                        "/missing.txt: No such file or directory\n"),
      std::string::npos)
      << dir.errors();
}

// With --verbose on the journal's stream (JOURNAL_STREAM names standard
// error's device and inode), the failure line and its hints carry the
// error priority <3> and the other lines <6>; on any other stream no line
// carries a prefix.
TEST(Options, VerboseOnTheJournalCarriesPriorities) {
  Workdir dir("journal");
  dir.write("Brinmoss.CFG", config("missing.txt", "a.ans", "a.txt"));
  const auto journal = [](bool isStderr) {
    return [isStderr] {
      struct stat info;
      if (fstat(isStderr ? 2 : 1, &info) != 0) return false;
      const std::string stream =
          std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
      return setenv("JOURNAL_STREAM", stream.c_str(), 1) == 0;
    };
  };
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .args = {"--verbose"},
                               .prepare = journal(true)})),
            53);
  const std::string lines = dir.errors();
  EXPECT_EQ(lines.rfind("<6>brinmoss: reading 'Brinmoss.CFG' as ", 0), 0)
      << lines;
  EXPECT_NE(lines.find("\n<6>brinmoss: reading 'missing.txt' as "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\n<3>brinmoss: File not found: 'missing.txt' as "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\n<3>brinmoss: 'missing.txt': line 1 of Brinmoss.CFG"),
            std::string::npos)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;

  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .args = {"--verbose"},
                               .prepare = journal(false)})),
            53);
  EXPECT_EQ(dir.errors().rfind("brinmoss: reading 'Brinmoss.CFG' as ", 0), 0)
      << dir.errors();
  EXPECT_EQ(dir.errors().find('<'), std::string::npos) << dir.errors();
}

// Beside the failure line, --verbose explains the usual mistakes; the
// failure line names the file as configured even where no host path was
// tried. Standard output and the boards are those of a run without it.
TEST(Options, VerboseExplainsTheUsualMistakes) {
  const struct {
    const char* label;
    std::string config;
    std::string roster;
    int status;
    std::string line;  // a whole line that standard error holds
  } cases[] = {
      {"LF-only configuration", "roster.txt\na.ans\na.txt\nYes\n", kRoster, 62,
       "brinmoss: 'Brinmoss.CFG': lines end at CR; this file has LF line ends "
       "only: unix2dos "},
      {"LF-only roster", config("roster.txt", "a.ans", "a.txt"),
       "10\nAlice\n20\nBob\n", 62,
       "brinmoss: 'roster.txt': lines end at CR; this file has LF line ends "
       "only: unix2dos "},
      {"trailing spaces", config("roster.txt  ", "a.ans", "a.txt"), kRoster, 53,
       "brinmoss: 'roster.txt  ': the name ends in 2 spaces, which are part "
       "of the name: the file read is not 'roster.txt'; take them off the end "
       "of line 1 of Brinmoss.CFG\n"},
      {"no drive variable", config("C:\\BBS\\ROSTER.TXT", "a.ans", "a.txt"),
       kRoster, 68, "brinmoss: Device unavailable: 'C:\\BBS\\ROSTER.TXT': "},
      {"a device that is not there", config("roster.txt", "PIPE:", "a.txt"),
       kRoster, 68, "brinmoss: Device unavailable: 'PIPE:'\n"},
  };
  for (const auto& c : cases) {
    Workdir dir("mistakes");
    dir.write("Brinmoss.CFG", c.config);
    dir.write("roster.txt", c.roster);
    dir.write("a.ans", "old colour board");
    const auto noDrive = [] { return unsetenv("BRINMOSS_DRIVE_C") == 0; };
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .prepare = noDrive})),
              c.status)
        << c.label;
    const auto plain = dir.tree();
    EXPECT_EQ(
        exitStatus(launch(
            {.dir = dir.path(), .args = {"--verbose"}, .prepare = noDrive})),
        c.status)
        << c.label;
    EXPECT_EQ(dir.tree(), plain) << c.label;
    const std::string lines = "\n" + dir.errors();
    EXPECT_NE(lines.find("\n" + c.line), std::string::npos) << c.label << ":\n"
                                                            << lines;
  }
}

// What leaves a completed run's boards other than the sysop meant is told
// under --verbose, and a run without it stays exactly as it was.
TEST(Options, VerboseWarnsOnACompletedRun) {
  const struct {
    const char* label;
    std::string config;
    std::string roster;
    std::string line;  // a line standard error holds; {dir} is the folder
  } cases[] = {
      {"a roster that begins with a byte-order mark",
       config("roster.txt", "a.ans", "a.txt"), "\xEF\xBB\xBF" + kRoster,
       "brinmoss: 'roster.txt' as {dir}/roster.txt: the file begins with a "
       "UTF-8 byte-order mark (\\xEF\\xBB\\xBF), which the run reads as part "
       "of line 1, the first score; save it again without one (Notepad: "
       "Save As, encoding ANSI), or sed -i '1s/^\\xEF\\xBB\\xBF//' "
       "{dir}/roster.txt\n"},
      {"a space after a board's name", config("roster.txt", "a.ans ", "a.txt"),
       kRoster,
       "brinmoss: 'a.ans ': the name ends in 1 space, which is part of the "
       "name: the file written is not 'a.ans'; take it off the end of line 2 "
       "of Brinmoss.CFG\n"},
  };
  for (const auto& c : cases) {
    Workdir dir("warnings");
    dir.write("Brinmoss.CFG", c.config);
    dir.write("roster.txt", c.roster);
    EXPECT_EQ(exitStatus(launch({.dir = dir.path()})), 0) << c.label;
    EXPECT_EQ(dir.errors(), "") << c.label;
    const std::string transcript = dir.read("stdout");
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = {"--verbose"}})), 0)
        << c.label;
    EXPECT_EQ(dir.read("stdout"), transcript) << c.label;
    std::string line = c.line;
    for (std::size_t at; (at = line.find("{dir}")) != std::string::npos;)
      line.replace(at, 5, dir.path().string());
    EXPECT_NE(("\n" + dir.errors()).find("\n" + line), std::string::npos)
        << c.label << ":\n"
        << dir.errors();
  }
}

// Each failure a sysop meets first says what mends it, with the line of
// the configuration that named the file.
TEST(Options, VerboseSaysWhatMendsAFailure) {
  const struct {
    const char* label;
    std::string config;  // "" for none
    int status;
    std::string line;  // a line standard error holds; {dir} is the folder
  } cases[] = {
      {"no configuration here", "", 53,
       "brinmoss: 'Brinmoss.CFG': the configuration is looked for in the "
       "current directory ({dir}): start brinmoss in the door's folder, or "
       "give that folder with -C DIR\n"},
      {"a missing roster", config("players.dat", "a.ans", "a.txt"), 53,
       "brinmoss: 'players.dat': line 1 of Brinmoss.CFG, the roster's path, "
       "resolved to {dir}/players.dat: mend that line if it names the wrong "
       "file\n"},
      {"a missing board folder", config("roster.txt", "display/a.ans", "a.txt"),
       76,
       "brinmoss: 'display/a.ans': the folder {dir}/display does not exist: "
       "mkdir -p {dir}/display"},
  };
  for (const auto& c : cases) {
    Workdir dir("mend");
    if (!c.config.empty()) dir.write("Brinmoss.CFG", c.config);
    dir.write("roster.txt", kRoster);
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = {"--verbose"}})),
              c.status)
        << c.label;
    std::string line = c.line;
    for (std::size_t at; (at = line.find("{dir}")) != std::string::npos;)
      line.replace(at, 5, dir.path().string());
    EXPECT_NE(("\n" + dir.errors()).find("\n" + line), std::string::npos)
        << c.label << ":\n"
        << dir.errors();
  }
}

// --check on the real host: the lines on standard output, nothing on
// standard error, no file made or changed, and the status a run would end
// with, the board's rights looked at without opening it.
TEST(Options, CheckOpensNothingForOutput) {
  Workdir dir("check");
  dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("roster.txt", kRoster);
  const auto before = dir.tree();
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = {"--check"}})), 0);
  EXPECT_EQ(dir.errors(), "");
  const std::string lines = dir.read("stdout");
  EXPECT_NE(lines.find("\nbrinmoss: would write 'a.ans' as " +
                       (dir / "a.ans").string() + "\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\nbrinmoss: check: no problem; a run would complete\n"),
            std::string::npos)
      << lines;
  auto after = dir.tree();
  after.erase("stdout");
  EXPECT_EQ(after, before);

  // A board another user owns and this one may not write.
  dir.write("a.ans", "old");
  fs::permissions(dir / "a.ans", fs::perms::owner_read | fs::perms::group_read |
                                     fs::perms::others_read);
  const int status =
      exitStatus(launch({.dir = dir.path(), .args = {"--check"}, .prepare = [] {
                           return geteuid() != 0 ||
                                  (setgid(65534) == 0 && setuid(65534) == 0);
                         }}));
  if (status == kNotAllowed) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_EQ(status, 75) << dir.read("stdout");
  EXPECT_NE(dir.read("stdout").find(
                "\nbrinmoss: Path/File access error: 'a.ans' as " +
                (dir / "a.ans").string() + ": this user may not write it\n"),
            std::string::npos)
      << dir.read("stdout");
  EXPECT_EQ(dir.read("a.ans"), "old");
}

// A working directory that is gone has no host path: the failure line
// names the configuration and gives the host's reason.
TEST(Options, VerboseWithoutAWorkingDirectory) {
  Workdir dir("gone");
  fs::create_directories(dir / "door");
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const fs::path door = dir / "door";
  EXPECT_EQ(
      exitStatus(launch({.dir = door,
                         .args = {"--verbose"},
                         .out = out,
                         .prepare = [&] { return rmdir(door.c_str()) == 0; }})),
      68);
  close(out);
  std::ifstream in(door.string() + ".stderr", std::ios::binary);
  const std::string lines(std::istreambuf_iterator<char>(in), {});
  fs::remove(door.string() + ".stderr");
  EXPECT_EQ(lines.rfind("brinmoss: Device unavailable: 'Brinmoss.CFG': ", 0), 0)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// A board that exists but this user may not write: --verbose names its
// owner. Root may write any file, so root runs the program as nobody.
TEST(Options, VerboseNamesTheOwnerOfABoardItMayNotWrite) {
  Workdir dir("owner");
  dir.write("roster.txt", kRoster);
  dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
  dir.write("ro.ans", "keep");
  fs::permissions(dir / "ro.ans", fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  struct stat info;
  ASSERT_EQ(stat((dir / "ro.ans").c_str(), &info), 0);
  const passwd* owner = getpwuid(info.st_uid);
  ASSERT_NE(owner, nullptr);
  const std::string name = owner->pw_name;
  const int status = exitStatus(launch(
      {.dir = dir.path(), .args = {"--verbose"}, .prepare = [] {
         return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
       }}));
  if (status == kNotAllowed) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_EQ(status, 75) << dir.read("stdout");
  EXPECT_NE(dir.errors().find("\nbrinmoss: 'ro.ans': the file exists and "
                              "this user may not write it; its owner is " +
                              name + ": chown "),
            std::string::npos)
      << dir.errors();
  EXPECT_EQ(dir.read("ro.ans"), "keep");
}

// The hints of --verbose name what the real host says of a file, and the
// command each gives mends it. The run is this user's own; root runs it
// as nobody, with the tree made nobody's, so that rights count.
TEST(Options, VerboseHintsMendTheirMistakes) {
  const bool root = geteuid() == 0;
  const passwd* account = getpwuid(root ? 65534 : geteuid());
  ASSERT_NE(account, nullptr);
  const std::string runner = account->pw_name;
  const auto asRunner = [root] {
    return !root || (setgid(65534) == 0 && setuid(65534) == 0);
  };
  const auto own = [root](const fs::path& path) {
    return !root || chown(path.c_str(), 65534, 65534) == 0;
  };
  const auto run = [&](const Workdir& dir) {
    return exitStatus(launch(
        {.dir = dir.path(), .args = {"--verbose"}, .prepare = asRunner}));
  };
  const auto shell = [&](const std::string& command) {
    const pid_t child = fork();
    if (child == 0) {
      if (!asRunner()) _exit(kNotAllowed);
      execl("/bin/sh", "sh", "-c", command.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return exitStatus(child);
  };
  // What follows `before` on its line of standard error.
  const auto after = [](const std::string& errors, const std::string& before) {
    const std::size_t at = errors.find(before);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + before.size();
    return errors.substr(start, errors.find('\n', start) - start);
  };
  {
    Workdir dir("mixed");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", "10\r\nAlice\r\n300\nPlayer 300\n");
    for (const char* name : {"", "Brinmoss.CFG", "roster.txt"})
      ASSERT_TRUE(own(dir / name));
    const int status = run(dir);
    if (status == kNotAllowed) GTEST_SKIP() << "cannot run as nobody here";
    EXPECT_EQ(status, 62);
    const std::string path = (dir / "roster.txt").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'roster.txt' as " + path +
                                ": record 2, line 3: a score with no name "
                                "line after it: the file ends; line 3 ends "
                                "in LF alone, which ends no line; the lines "
                                "before it end in CR\n"),
              std::string::npos)
        << dir.errors();
    // The hint's sed line, as given, makes a roster the run reads whole.
    const std::string sed =
        after(dir.errors(), "(Debian's dos2unix package) or ");
    ASSERT_EQ(sed.rfind("sed -i 's/\\r*$/\\r/' " + path, 0), 0) << dir.errors();
    ASSERT_EQ(shell(sed.substr(0, sed.find(" ends every line"))), 0);
    EXPECT_EQ(dir.read("roster.txt"), "10\r\nAlice\r\n300\r\nPlayer 300\r\n");
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
  {
    Workdir dir("own-read-only");
    dir.write("Brinmoss.CFG", config("roster.txt", "ro.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    dir.write("ro.ans", "keep");
    for (const char* name : {"", "Brinmoss.CFG", "roster.txt", "ro.ans"})
      ASSERT_TRUE(own(dir / name));
    ASSERT_EQ(chmod((dir / "ro.ans").c_str(), 0444), 0);
    EXPECT_EQ(run(dir), 75);
    const std::string path = (dir / "ro.ans").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'ro.ans': the file is this "
                                "user's own and read-only (mode 0444): "
                                "chmod u+w " +
                                path + "\n"),
              std::string::npos)
        << dir.errors();
    ASSERT_EQ(shell("chmod u+w " + path), 0);
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
  if (!root) return;  // another owner needs root to make
  {
    Workdir dir("not-ours");
    dir.write("Brinmoss.CFG", config("roster.txt", "shut/a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    fs::create_directories(dir / "shut");
    for (const char* name : {"", "Brinmoss.CFG"}) ASSERT_TRUE(own(dir / name));
    ASSERT_EQ(chmod((dir / "roster.txt").c_str(), 0600), 0);
    EXPECT_EQ(run(dir), 75);
    EXPECT_NE(
        dir.errors().find("\nbrinmoss: 'roster.txt': this user (" + runner +
                          ") may not read the file; its owner is root "
                          "and its mode 0600\n"),
        std::string::npos)
        << dir.errors();
    ASSERT_TRUE(own(dir / "roster.txt"));
    EXPECT_EQ(run(dir), 75);
    const std::string folder = (dir / "shut").string();
    EXPECT_NE(dir.errors().find("\nbrinmoss: 'shut/a.ans': this user (" +
                                runner + ") may not make files in the folder " +
                                folder + "; its owner is root: chown " +
                                runner + " " + folder + ", as root\n"),
              std::string::npos)
        << dir.errors();
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);  // the hint, as root
    EXPECT_EQ(run(dir), 0) << dir.errors();
  }
}

// --no-wait: no pause after a failure, even at a terminal.
TEST(Options, NoWaitNeverPauses) {
  Workdir dir("no-wait");  // no Brinmoss.CFG
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const pid_t child = launch({.dir = dir.path(),
                              .args = {"--no-wait"},
                              .in = pty.slave,
                              .out = pty.slave});
  EXPECT_EQ(exitStatus(child), 53);
  const std::string shown = drain(pty.master);
  EXPECT_NE(shown.find("File not found in module"), std::string::npos);
  EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace brinmoss::e2e
