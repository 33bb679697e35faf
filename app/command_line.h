// The command line: options that ask for help, the version, diagnostics on
// standard error, or no pause after a failure. A run without options is
// exactly the run it always was; arguments that are not options are
// ignored, as they always were, but for "/?", which asks for the usage.
#ifndef BRINMOSS_APP_COMMAND_LINE_H_
#define BRINMOSS_APP_COMMAND_LINE_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brinmoss {

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  bool verbose = false;  // -v, --verbose
  bool noWait = false;   // --no-wait
  // --html=FILE, --json=FILE: host paths; empty when not given.
  std::string_view webPage;
  std::string_view rankingData;
  // The first unknown or misused option, for UsageError, and what is wrong
  // with it (empty: it is unknown); both lie in the arguments or the
  // program.
  std::string_view unknown;
  std::string_view problem;
};

// Reads the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);
// The same, from main's arguments (argv[0] is the program's name). It asks
// for no memory: a run that cannot have any fails as a run.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints: usage, files, options, environment, exit status.
const std::string& helpText();
// What --version prints: the version and the licence.
std::string_view versionText();
// The one line an unknown or misused option gets on standard error, written
// to `out` without asking for memory.
void writeUsageError(std::FILE* out, std::string_view option,
                     std::string_view problem = {});

}  // namespace brinmoss

#endif  // BRINMOSS_APP_COMMAND_LINE_H_
