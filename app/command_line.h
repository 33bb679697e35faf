// The command line: options that ask for help, the version, diagnostics on
// standard error, or no pause after a failure, and options that shape the
// boards (the directory and configuration of the run, how many players,
// in which order, and a plain board without escape sequences). A run
// without options is exactly the run it always was; arguments that are
// not options are ignored, as they always were, but for "/?", which asks
// for the usage.
//
// GNU conventions: an option with a value takes it as "--opt=V" or as the
// next word ("--opt V", "-C DIR", "-CDIR"), whatever that word is; "--"
// ends the options. An option given twice, a missing or a bad value, and
// a value given to an option that takes none are usage errors.
#ifndef BRINMOSS_APP_COMMAND_LINE_H_
#define BRINMOSS_APP_COMMAND_LINE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brinmoss {

inline constexpr int kMaxTop = 32767;

// Why a command line is refused.
enum class UsageProblem : std::uint8_t {
  None,
  UnknownOption,  // `option` is no option of the program
  MissingValue,   // `option` ends the arguments without its value
  BadValue,       // `value` is no value of `option`
  ValueNotTaken,  // `option` takes no value, and was given one
  GivenTwice,     // `option` was given before
};

struct UsageError {
  UsageProblem problem = UsageProblem::None;
  // The option as written, without its value ("--top", "-C"); the value.
  // Both lie in the arguments.
  std::string_view option;
  std::string_view value;
  // For BadValue: what a value of the option must be.
  const char* expected = "";
};

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  bool verbose = false;  // -v, --verbose
  bool noWait = false;   // --no-wait
  bool check = false;    // --check
  // -C DIR, --directory=DIR: the directory the run starts in; empty for
  // the current one. It lies in the arguments, and from main's arguments
  // it ends where its argument ends (a C string).
  std::string_view directory;
  // --config=FILE: the host path of the configuration; empty for
  // Brinmoss.CFG. It lies in the arguments.
  std::string_view configFile;
  int top = 0;                     // --top=N; 0 for every player
  bool sortByScore = false;        // --sort=score
  bool plainWithoutCodes = false;  // --plain-without-codes
  // --html=FILE, --json=FILE: the host paths of the web page and the
  // ranking data; empty when not given. They lie in the arguments.
  std::string_view webPage;
  std::string_view rankingData;
  // The first problem, for UsageError.
  UsageError error;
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
// The one line a refused command line gets on standard error, written to
// `out` without asking for memory.
void writeUsageError(std::FILE* out, const UsageError& error);
// The one line for a directory of -C that the run cannot start in, with
// the system's `reason`.
void writeDirectoryError(std::FILE* out, std::string_view directory,
                         const char* reason);

}  // namespace brinmoss

#endif  // BRINMOSS_APP_COMMAND_LINE_H_
