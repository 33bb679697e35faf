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

}  // namespace
}  // namespace brinmoss
