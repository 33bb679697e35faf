// The built program on the real host with the options that shape the
// boards: -C and --config as if started elsewhere, --top, --sort and
// --plain-without-codes against plain runs of the roster they give, and
// the bad values, which write one line and nothing else.
#include <grp.h>

#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

constexpr uid_t kNobody = 65534;

// A door folder: its roster, Brinmoss.CFG and a second configuration that
// names boards of its own.
void makeDoor(const Workdir& dir, const std::string& door,
              const std::string& roster) {
  dir.write(door + "/Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write(door + "/TOP10.CFG",
            config("ROSTER.TXT", "TOP10.ANS", "TOP10.ASC"));
  dir.write(door + "/roster.txt", roster);
}

const std::string kScores =
    "1200\r\nAnna\r\nN/A\r\nBert\r\n 300\r\n\x1b[35mOdda\r\n-5\r\nDee\r\n"
    "300.0\r\nEve\r\n123456789012345678901234567890\r\nBig\r\n";

TEST(ShapedBoards, DirectoryAndConfigurationAsIfStartedThere) {
  Workdir dir("shaped");
  makeDoor(dir, "door", kScores);
  // Started in the door: the boards and the transcript to match.
  ASSERT_EQ(exitStatus(launch({.dir = dir / "door"})), 0);
  const std::string out = dir.read("door/stdout");
  const std::string ansi = maskUpdate(dir.read("door/a.ans"));
  const std::string plain = maskUpdate(dir.read("door/a.txt"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "door"},
        {"-Cdoor"},
        {"--directory=door"},
        {"--directory", (dir / "door").string()}}) {
    fs::remove(dir / "door/a.ans");
    fs::remove(dir / "door/a.txt");
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = args})), 0);
    EXPECT_EQ(dir.read("stdout"), out) << args.back();
    EXPECT_EQ(maskUpdate(dir.read("door/a.ans")), ansi) << args.back();
    EXPECT_EQ(maskUpdate(dir.read("door/a.txt")), plain) << args.back();
    EXPECT_FALSE(dir.exists("a.ans"));
    EXPECT_EQ(dir.errors(), "");
  }

  // A second configuration, shaped: whatever the order of the options, the
  // boards of a plain run of the ranked, cut roster (its plain board
  // without escape sequences).
  Workdir expected("shaped-expected");
  makeDoor(expected, "door",
           "123456789012345678901234567890\r\nBig\r\n1200\r\nAnna\r\n"
           " 300\r\n\x1b[35mOdda\r\n");
  ASSERT_EQ(exitStatus(launch({.dir = expected / "door"})), 0);
  const std::string topAnsi = maskUpdate(expected.read("door/a.ans"));
  makeDoor(expected, "door",
           "123456789012345678901234567890\r\nBig\r\n1200\r\nAnna\r\n"
           " 300\r\nOdda\r\n");
  ASSERT_EQ(exitStatus(launch({.dir = expected / "door"})), 0);
  const std::string topPlain = maskUpdate(expected.read("door/a.txt"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "door", "--config=TOP10.CFG", "--top=3",
                                 "--sort=score", "--plain-without-codes"},
        {"--plain-without-codes", "--sort", "score", "--config", "TOP10.CFG",
         "--top", "3", "--directory=door"},
        {"--config=" + (dir / "door/TOP10.CFG").string(), "-C", "door",
         "--top=3", "--sort=score", "--plain-without-codes", "--", "-x"}}) {
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(), .args = args})), 0)
        << args.front();
    EXPECT_EQ(maskUpdate(dir.read("door/TOP10.ANS")), topAnsi) << args.front();
    EXPECT_EQ(maskUpdate(dir.read("door/TOP10.ASC")), topPlain) << args.front();
    const std::string transcript = dir.read("stdout");
    EXPECT_NE(transcript.find("Processing User #: 6 \r\n \r\n"),
              std::string::npos);
    EXPECT_NE(transcript.find("Writing ASCII User #: 3 \r\n \r\n"),
              std::string::npos);
  }
  // The full boards are left as they were.
  EXPECT_EQ(maskUpdate(dir.read("door/a.txt")), plain);
}

// Inside a drive mapping -C makes DIR's drive current and DIR its current
// directory; --verbose names FILE.
TEST(ShapedBoards, DirectoryGivesTheCurrentDrive) {
  Workdir dir("shaped-drive");
  dir.write("BBS/DOORS/TARNHOLD/TOP10.CFG",
            config("C:PLAYERS.DAT", "\\BBS\\TOP10.ANS", "..\\..\\TOP10.ASC"));
  dir.write("BBS/DOORS/TARNHOLD/PLAYERS.DAT", kRoster);
  const std::string real = fs::canonical(dir.path()).string();
  // Started at the drive's root, C:PLAYERS.DAT would be C:\PLAYERS.DAT.
  EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                               .env = {{"BRINMOSS_DRIVE_C", real}},
                               .args = {"-v", "-C", "BBS/DOORS/TARNHOLD",
                                        "--config=TOP10.CFG", "--top=1"}})),
            0)
      << dir.read("stdout");
  EXPECT_EQ(dir.errors(), "brinmoss: reading 'TOP10.CFG' as " + real +
                              "/BBS/DOORS/TARNHOLD/TOP10.CFG\n"
                              "brinmoss: reading 'C:PLAYERS.DAT' as " +
                              real +
                              "/BBS/DOORS/TARNHOLD/PLAYERS.DAT\n"
                              "brinmoss: writing '\\BBS\\TOP10.ANS' as " +
                              real +
                              "/BBS/TOP10.ANS\n"
                              "brinmoss: writing '..\\..\\TOP10.ASC' as " +
                              real + "/BBS/TOP10.ASC\n");
  EXPECT_NE(
      dir.read("BBS/TOP10.ASC").find("# 1 Alice with a score of 10\r\n\r\n"),
      std::string::npos);
}

// A bad value, a missing value, a repeated option or a directory that
// cannot be entered: status 2, one line on standard error, nothing on
// standard output, no file touched.
TEST(ShapedBoards, BadValuesWriteOneLineAndNothingElse) {
  const struct {
    std::vector<std::string> args;
    std::string line;
    bool asNobody = false;
  } cases[] = {
      {{"--top=0"},
       "brinmoss: bad value '0' for '--top': a number from 1 to 32767; "
       "'brinmoss --help' lists the options"},
      {{"--top", "x"},
       "brinmoss: bad value 'x' for '--top': a number from 1 to 32767; "
       "'brinmoss --help' lists the options"},
      {{"--sort=name"},
       "brinmoss: bad value 'name' for '--sort': the one order is 'score'; "
       "'brinmoss --help' lists the options"},
      {{"--config="},
       "brinmoss: bad value '' for '--config': a file's path; 'brinmoss "
       "--help' lists the options"},
      {{"--top"},
       "brinmoss: option '--top' needs a value; 'brinmoss --help' lists the "
       "options"},
      {{"--top=3", "--top", "3"},
       "brinmoss: option '--top' is given twice; 'brinmoss --help' lists the "
       "options"},
      {{"--no-wait=1", "--help"},
       "brinmoss: option '--no-wait' takes no value; 'brinmoss --help' lists "
       "the options"},
      {{"-C", "missing"},
       "brinmoss: cannot run in directory 'missing': No such file or "
       "directory"},
      {{"-C", "Brinmoss.CFG", "--top=2"},
       "brinmoss: cannot run in directory 'Brinmoss.CFG': Not a directory"},
      {{"--directory=locked"},
       "brinmoss: cannot run in directory 'locked': Permission denied",
       true},
  };
  for (const auto& c : cases) {
    const std::string label = c.args.front();
    Workdir dir("shaped-bad");
    dir.write("Brinmoss.CFG", config("roster.txt", "a.ans", "a.txt"));
    dir.write("roster.txt", kRoster);
    dir.write("a.txt", "old board");
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_all);
    // The launcher's own record of standard output, made before the run.
    dir.write("stdout", "");
    const auto before = dir.tree();
    const int status = exitStatus(
        launch({.dir = dir.path(), .args = c.args, .prepare = [&c] {
                  return !c.asNobody || geteuid() != 0 ||
                         (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                          setuid(kNobody) == 0);
                }}));
    if (c.asNobody && geteuid() == 0 && status == kNotAllowed) continue;
    EXPECT_EQ(status, 2) << label;
    EXPECT_EQ(dir.tree(), before) << label;
    EXPECT_EQ(dir.errors(), c.line + "\n") << label;
  }
}

// FILE and DIR are paths like any other to a run by root: a configuration
// that another user can change, or one in a folder another user can
// change, writes no board.
TEST(ShapedBoards, RootRefusesAConfigurationOthersCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Workdir dir("shaped-root");
  dir.write("door/roster.txt", kRoster);
  dir.write("door/TOP10.CFG", config("roster.txt", "a.ans", "a.txt"));
  dir.write("theirs/TOP10.CFG", config("roster.txt", "a.ans", "a.txt"));
  ASSERT_EQ(chown((dir / "door/TOP10.CFG").c_str(), kNobody, kNobody), 0);
  fs::permissions(dir / "theirs", fs::perms(0777));
  for (const std::string& file :
       {std::string("TOP10.CFG"), (dir / "theirs/TOP10.CFG").string()}) {
    EXPECT_EQ(exitStatus(launch({.dir = dir.path(),
                                 .args = {"-C", "door", "--config", file}})),
              75)
        << file;
    EXPECT_FALSE(dir.exists("door/a.ans")) << file;
  }
  fs::permissions(dir / "theirs", fs::perms(0755));
}

// The bash completion the package ships: the options, a folder after -C,
// a file after --config (also as "--config=", which bash breaks at "="),
// the one order after --sort.
TEST(ShapedBoards, BashCompletesTheOptions) {
  if (!onPath("bash")) GTEST_SKIP() << "no bash";
  Workdir dir("completion");
  dir.write("door/Brinmoss.CFG", "");
  dir.write("TOP10.CFG", "");
  const struct {
    const char* words;  // COMP_WORDS, the last one being completed
    const char* replies;
  } cases[] = {
      {"brinmoss --c", "--config="},
      {"brinmoss --pl", "--plain-without-codes"},
      {"brinmoss -C d", "door"},
      {"brinmoss --directory = d", "door"},
      {"brinmoss --config = TOP", "TOP10.CFG"},
      {"brinmoss --config TOP", "TOP10.CFG"},
      {"brinmoss --sort = s", "score"},
      {"brinmoss --top 1", ""},
      {"brinmoss --ht", "--html="},
      {"brinmoss --html = TOP", "TOP10.CFG"},
      {"brinmoss --json TOP", "TOP10.CFG"},
  };
  for (const auto& c : cases) {
    const std::string script =
        "cd '" + dir.path().string() +
        "' && source '" BRINMOSS_COMPLETION "' && COMP_WORDS=(" + c.words +
        ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _brinmoss; "
        "echo \"${COMPREPLY[*]}\"";
    const std::string out = commandOutput(
        "timeout 10 bash -c '" +
        std::regex_replace(script, std::regex("'"), "'\\''") + "' 2>&1");
    EXPECT_EQ(out, std::string(c.replies) + "\n") << c.words;
  }
}

}  // namespace
}  // namespace brinmoss::e2e
