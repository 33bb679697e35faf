#include "app/command_line.h"

#include <gtest/gtest.h>

namespace brinmoss {
namespace {

TEST(CommandLine, Arguments) {
  using Action = CommandLine::Action;
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    bool verbose;
    bool noWait;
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
    std::string label = "arguments:";
    for (const std::string_view argument : c.arguments)
      label += " '" + std::string(argument) + "'";
    EXPECT_EQ(got.action, c.action) << label;
    EXPECT_EQ(got.verbose, c.verbose) << label;
    EXPECT_EQ(got.noWait, c.noWait) << label;
    EXPECT_EQ(got.unknown, c.unknown) << label;
  }
}

// --html and --json take a file as "--html=FILE" or as the next argument,
// whatever it is; an empty file, a missing one or a second one is misuse.
TEST(CommandLine, OptionsThatTakeAFile) {
  using Action = CommandLine::Action;
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    std::string webPage;
    std::string rankingData;
    std::string unknown;
    std::string problem;
  } cases[] = {
      {{"--html=/var/www/bbs/scores.html"},
       Action::Run,
       "/var/www/bbs/scores.html",
       "",
       "",
       ""},
      {{"--json", "s.json", "--html", "s.html"},
       Action::Run,
       "s.html",
       "s.json",
       "",
       ""},
      {{"--html", "/?"}, Action::Run, "/?", "", "", ""},
      {{"--html", "--json=x"}, Action::Run, "--json=x", "", "", ""},
      {{"--html=a=b"}, Action::Run, "a=b", "", "", ""},
      {{"--html="}, Action::UsageError, "", "", "--html", "needs a file name"},
      {{"--json"}, Action::UsageError, "", "", "--json", "needs a file name"},
      {{"--html", ""},
       Action::UsageError,
       "",
       "",
       "--html",
       "needs a file name"},
      {{"--html=a", "--html=b"},
       Action::UsageError,
       "b",
       "",
       "--html",
       "is given twice"},
      {{"--htmlx"}, Action::UsageError, "", "", "--htmlx", ""},
      {{"--html=a", "--help"}, Action::Help, "a", "", "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine got = parseCommandLine(c.arguments);
    std::string label = "arguments:";
    for (const std::string_view argument : c.arguments)
      label += " '" + std::string(argument) + "'";
    EXPECT_EQ(got.action, c.action) << label;
    EXPECT_EQ(got.webPage, c.webPage) << label;
    EXPECT_EQ(got.rankingData, c.rankingData) << label;
    EXPECT_EQ(got.unknown, c.unknown) << label;
    EXPECT_EQ(got.problem, c.problem) << label;
  }
}

// The devices a variable can give a path to come from the device table:
// every name the host opens, each once, numbered runs as ranges.
TEST(CommandLine, HelpListsTheDevicesOfTheTable) {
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
