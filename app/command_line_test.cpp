/*
 * Feeds argument lists to the vector form of parseCommandLine and checks the action, the values it
 * sets and the problem it reports. The larger tests are tables walked by one loop, with the
 * arguments themselves as the label of a failure. The table of bad values also writes chosen
 * errors to a temporary file and compares the line, and the last test holds the help text to the
 * list of devices. Cases share no state, so one can be added anywhere in its table.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace brinmoss {
namespace {

// The quotes make an empty argument or a stray space visible: "-C" and "" give "arguments: '-C'
// ''".
std::string labelOf(const std::vector<std::string_view>& arguments) {
  std::string label = "arguments:";
  for (const std::string_view argument : arguments)
    label += " '" + std::string(argument) + "'";
  return label;
}

// Flags without values, and how the actions rank: an unknown option over help, help over the
// version. Asking for help does not cancel the other flags, so "/?" with "-v" still expects
// verbose.
TEST(CommandLine, Arguments) {
  using Action = CommandLine::Action;
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    bool verbose;
    bool noWait;
    // The option the error must name, which is the first unknown one: "-x" and not "--y". Empty
    // where no error is expected.
    std::string unknown;
  } cases[] = {
      {{}, Action::Run, false, false, ""},
      // Arguments without a leading '-' are ignored, but for "/?".
      {{"event.dat", "/h", "?", "/", ""}, Action::Run, false, false, ""},
      {{"/?"}, Action::Help, false, false, ""},
      {{"event.dat", "/?", "-v"}, Action::Help, true, false, ""},
      {{"/?", "--version"}, Action::Help, false, false, ""},
      {{"-h"}, Action::Help, false, false, ""},
      {{"--version"}, Action::Version, false, false, ""},
      {{"-v", "--no-wait"}, Action::Run, true, true, ""},
      {{"--verbose"}, Action::Run, true, false, ""},
      // An unknown option wins over every other, "/?" included.
      {{"/?", "-x", "--y"}, Action::UsageError, false, false, "-x"},
      {{"--help", "-"}, Action::UsageError, false, false, "-"},
  };
  for (const auto& c : cases) {
    const CommandLine got = parseCommandLine(c.arguments);
    const std::string label = labelOf(c.arguments);
    EXPECT_EQ(got.action, c.action) << label;
    EXPECT_EQ(got.verbose, c.verbose) << label;
    EXPECT_EQ(got.noWait, c.noWait) << label;
    // In the cases without an error this checks that the option was left empty.
    EXPECT_EQ(got.error.option, c.unknown) << label;
  }
}

// What each option sets, in every form GNU programs take it.
TEST(CommandLine, OptionsWithValues) {
  // Each row also lists the defaults of what it does not set, so a value that lands in the wrong
  // member is caught. 32767 is the largest number accepted, and 007 is read as decimal 7. The
  // repeated --plain-without-codes shows that giving a flag twice is no error, unlike an option
  // with a value.
  const struct {
    std::vector<std::string_view> arguments;
    std::string directory;
    std::string config;
    int top;
    bool byScore;
    bool withoutCodes;
  } cases[] = {
      {{"-C", "door"}, "door", "", 0, false, false},
      {{"-Cdoor"}, "door", "", 0, false, false},
      {{"--directory=door"}, "door", "", 0, false, false},
      {{"--directory", "door"}, "door", "", 0, false, false},
      {{"--config=TOP10.CFG", "-C", "door"},
       "door",
       "TOP10.CFG",
       0,
       false,
       false},
      {{"--config", "TOP10.CFG"}, "", "TOP10.CFG", 0, false, false},
      {{"--top=10"}, "", "", 10, false, false},
      {{"--top", "1"}, "", "", 1, false, false},
      {{"--top=32767"}, "", "", 32767, false, false},
      {{"--top=007"}, "", "", 7, false, false},
      {{"--sort=score"}, "", "", 0, true, false},
      {{"--sort", "score", "--top", "3"}, "", "", 3, true, false},
      {{"--plain-without-codes", "--plain-without-codes"},
       "",
       "",
       0,
       false,
       true},
      // The word after an option is its value, whatever it is.
      {{"-C", "/?"}, "/?", "", 0, false, false},
      {{"-C", "-v"}, "-v", "", 0, false, false},
      {{"--config", "--"}, "", "--", 0, false, false},
      {{"--directory", "--help"}, "--help", "", 0, false, false},
      // "--" ends the options: what follows is ignored, "/?" too.
      {{"--top=2", "--", "--top=3", "/?", "-x"}, "", "", 2, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine got = parseCommandLine(c.arguments);
    const std::string label = labelOf(c.arguments);
    // Tells whether a value was read a second time as an option: "-C" followed by "/?" would give
    // Help here.
    EXPECT_EQ(got.action, CommandLine::Action::Run) << label;
    EXPECT_EQ(got.directory, c.directory) << label;
    EXPECT_EQ(got.configFile, c.config) << label;
    EXPECT_EQ(got.top, c.top) << label;
    EXPECT_EQ(got.sortByScore, c.byScore) << label;
    EXPECT_EQ(got.plainWithoutCodes, c.withoutCodes) << label;
  }
}

// A usage error names the first problem; it wins over --help.
TEST(CommandLine, BadValuesAndRepeatedOptions) {
  // The numbers stand on both sides of the range: 0 is one below it, 32768 one above, and the long
  // row of nines does not fit a signed 64-bit integer. Signs and spaces are refused even where the
  // number after them would do. With "--top=0" before "--frobnicate" the bad value is reported,
  // because it comes first, not because of its kind.
  const struct {
    std::vector<std::string_view> arguments;
    UsageProblem problem;
    // The spelling that caused the problem: after "-C a", the second directory is reported as
    // "--directory", though both are one option. An unknown option keeps its whole word, "=1"
    // included.
    std::string option;
    std::string value;
    // Left empty where the problem alone is checked; the ending shared by all these lines is added
    // in the comparison.
    std::string line;  // what standard error gets
  } cases[] = {
      {{"--top=0"},
       UsageProblem::BadValue,
       "--top",
       "0",
       "brinmoss: bad value '0' for '--top': a number from 1 to 32767"},
      {{"--top", "x"}, UsageProblem::BadValue, "--top", "x", ""},
      {{"--top=32768"}, UsageProblem::BadValue, "--top", "32768", ""},
      {{"--top=99999999999999999999"},
       UsageProblem::BadValue,
       "--top",
       "99999999999999999999",
       ""},
      {{"--top=-1"}, UsageProblem::BadValue, "--top", "-1", ""},
      {{"--top=+5"}, UsageProblem::BadValue, "--top", "+5", ""},
      {{"--top= 5"}, UsageProblem::BadValue, "--top", " 5", ""},
      {{"--top="}, UsageProblem::BadValue, "--top", "", ""},
      {{"--sort=name"},
       UsageProblem::BadValue,
       "--sort",
       "name",
       "brinmoss: bad value 'name' for '--sort': the one order is 'score'"},
      {{"--sort=SCORE"}, UsageProblem::BadValue, "--sort", "SCORE", ""},
      {{"--config="},
       UsageProblem::BadValue,
       "--config",
       "",
       "brinmoss: bad value '' for '--config': a file's path"},
      {{"-C", ""}, UsageProblem::BadValue, "-C", "", ""},
      {{"--top"},
       UsageProblem::MissingValue,
       "--top",
       "",
       "brinmoss: option '--top' needs a value"},
      {{"--help", "-C"}, UsageProblem::MissingValue, "-C", "", ""},
      {{"--verbose=yes"},
       UsageProblem::ValueNotTaken,
       "--verbose",
       "yes",
       "brinmoss: option '--verbose' takes no value"},
      {{"--top=3", "--top=3"},
       UsageProblem::GivenTwice,
       "--top",
       "",
       "brinmoss: option '--top' is given twice"},
      {{"-C", "a", "--directory=b"},
       UsageProblem::GivenTwice,
       "--directory",
       "",
       ""},
      {{"--sort=score", "--sort", "score"},
       UsageProblem::GivenTwice,
       "--sort",
       "",
       ""},
      {{"-vC"}, UsageProblem::UnknownOption, "-vC", "", ""},
      {{"--top=0", "--frobnicate"}, UsageProblem::BadValue, "--top", "0", ""},
      {{"--frobnicate=1"},
       UsageProblem::UnknownOption,
       "--frobnicate=1",
       "",
       "brinmoss: unknown option '--frobnicate=1'"},
      {{"--top=\n2"},
       UsageProblem::BadValue,
       "--top",
       "\n2",
       "brinmoss: bad value '\\x0A2' for '--top': a number from 1 to 32767"},
  };
  for (const auto& c : cases) {
    const CommandLine got = parseCommandLine(c.arguments);
    const std::string label = labelOf(c.arguments);
    EXPECT_EQ(got.action, CommandLine::Action::UsageError) << label;
    EXPECT_EQ(got.error.problem, c.problem) << label;
    EXPECT_EQ(got.error.option, c.option) << label;
    EXPECT_EQ(got.error.value, c.value) << label;
    if (c.line.empty()) continue;
    std::FILE* out = std::tmpfile();
    // Stops the test here, since the calls below cannot work on a null stream.
    ASSERT_NE(out, nullptr);
    writeUsageError(out, got.error);
    // Needed between writing and reading the same stream, and it takes the reading back to the
    // first character.
    std::rewind(out);
    // Room for one line: fgets stops at the first newline. A newline from the argument written as
    // it is would cut the line short, so the "\n2" case passes only if it comes out as \x0A,
    // followed by the 2.
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    EXPECT_EQ(std::string(line),
              c.line + "; 'brinmoss --help' lists the options\n")
        << label;
  }
}

// --html and --json take a host path, in every form the other options take
// their values; an empty one, a missing one or a second one is refused.
TEST(CommandLine, WebPageAndRankingDataFiles) {
  // The word after an option is its value even when it looks like an option, so "--html" followed
  // by "--json=x" names a page and leaves the ranking data empty. Only the first "=" divides
  // option and value: "--html=a=b" gives "a=b".
  const struct {
    std::vector<std::string_view> arguments;
    std::string webPage;
    std::string rankingData;
    UsageProblem problem;
  } cases[] = {
      {{"--html=/var/www/bbs/scores.html"},
       "/var/www/bbs/scores.html",
       "",
       UsageProblem::None},
      {{"--json", "s.json", "--html", "s.html"},
       "s.html",
       "s.json",
       UsageProblem::None},
      {{"--html", "/?"}, "/?", "", UsageProblem::None},
      {{"--html", "--json=x"}, "--json=x", "", UsageProblem::None},
      {{"--html=a=b"}, "a=b", "", UsageProblem::None},
      {{"--html="}, "", "", UsageProblem::BadValue},
      {{"--json"}, "", "", UsageProblem::MissingValue},
      {{"--html=a", "--html=b"}, "a", "", UsageProblem::GivenTwice},
  };
  for (const auto& c : cases) {
    const CommandLine got = parseCommandLine(c.arguments);
    std::string label = "arguments:";
    for (const std::string_view argument : c.arguments)
      label += " '" + std::string(argument) + "'";
    EXPECT_EQ(got.error.problem, c.problem) << label;
    // A refused command line is judged by its problem alone; the paths are compared only where
    // there is none.
    if (c.problem != UsageProblem::None) continue;
    EXPECT_EQ(got.action, CommandLine::Action::Run) << label;
    EXPECT_EQ(got.webPage, c.webPage) << label;
    EXPECT_EQ(got.rankingData, c.rankingData) << label;
  }
}

// --check asks for a run of its own; --help and --version still win.
TEST(CommandLine, Check) {
  // The action stays Run with a flag beside it, so a caller has to look at `check` as well as at
  // the action.
  const CommandLine check = parseCommandLine({"--check", "-v"});
  EXPECT_EQ(check.action, CommandLine::Action::Run);
  EXPECT_TRUE(check.check);
  EXPECT_FALSE(parseCommandLine({"-v"}).check);
  EXPECT_EQ(parseCommandLine({"--check", "--help"}).action,
            CommandLine::Action::Help);
}

// The devices a variable can give a path to come from the device table:
// every name the host opens, each once, numbered runs as ranges.
TEST(CommandLine, HelpListsTheDevicesOfTheTable) {
  // Holds the line break as well as the names. The term takes 27 columns and the text up to
  // "COM1-COM4," another 45, exactly the 72 allowed, so the next name starts a line indented by
  // 27. A device added to the table or a change of width alters this text.
  EXPECT_NE(
      helpText().find(
          "  BRINMOSS_DEVICE_<NAME>   the path of the device NAME (KYBD, "
          "COM1-COM4,\n"
          "                           LPT1-LPT3, NUL, CON, PRN, AUX)\n\n"),
      std::string::npos)
      << helpText();
}

}  // namespace
}  // namespace brinmoss
