#include "app/command_line.h"

#include <algorithm>
#include <cstdio>

#include "textio/devices.h"

namespace brinmoss {

namespace {

// The names that BRINMOSS_DEVICE_<NAME> gives a path to, as a list: the
// name of every row of the device table that the host opens (a physical
// device is named by a row of its own), each once, in the table's order,
// a numbered run shown as its first and last ("COM1-COM4").
std::string deviceVariableNames() {
  struct Group {
    std::string stem;    // "COM"
    std::string digits;  // "1234"
  };
  std::vector<Group> groups;
  for (const DeviceInfo& row : deviceTable()) {
    if (row.physical == nullptr) continue;
    const std::string_view name = row.name;
    const bool numbered = name.back() >= '0' && name.back() <= '9';
    const std::string_view stem =
        numbered ? name.substr(0, name.size() - 1) : name;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.stem == stem; });
    if (group == groups.end())
      group = groups.insert(groups.end(), {std::string(stem), ""});
    if (numbered && group->digits.find(name.back()) == std::string::npos)
      group->digits += name.back();
  }
  std::string list;
  const auto add = [&](const std::string& name) {
    list += (list.empty() ? "" : ", ") + name;
  };
  for (Group& g : groups) {
    std::sort(g.digits.begin(), g.digits.end());
    const std::size_t count = g.digits.size();
    if (count == 0) {
      add(g.stem);
    } else if (count > 1 &&
               static_cast<std::size_t>(g.digits.back() - g.digits.front()) ==
                   count - 1) {
      add(g.stem + g.digits.front() + "-" + g.stem + g.digits.back());
    } else {
      for (const char digit : g.digits) add(g.stem + digit);
    }
  }
  return list;
}

// One entry of the help: `term`, then `text` broken at spaces into lines
// of at most 72 columns, each after the first indented to `text`'s column.
std::string helpEntry(const std::string& term, const std::string& text) {
  constexpr std::size_t kWidth = 72;
  const std::string indent(term.size(), ' ');
  std::string entry;
  std::string line = term;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
      entry += line + "\n";
      line = indent;
    }
    line += (line.size() > indent.size() ? " " : "") + word;
    at = end + 1;
  }
  return entry + line + "\n";
}

std::string makeHelpText() {
  return "Usage: brinmoss [OPTION]...\n"
         "Write the scoreboard of the door game Tarnhold.\n"
         "\n"
         "Reads Brinmoss.CFG in the current directory (the roster's path, the\n"
         "colour board's path, the plain board's path and an ANSI setting, "
         "one\n"
         "to a line), reads the roster it names (two-line records: a score,\n"
         "then a name) and rewrites both boards: an ANSI colour board and a\n"
         "plain-text board. The steps are narrated on standard output.\n"
         "\n"
         "  -h, --help, /?   show this help and exit\n"
         "      --version    show the version and the licence and exit\n"
         "  -v, --verbose    on standard error, show each file as configured\n"
         "                   and the host path it resolved to; when a run\n"
         "                   fails, the file, the host's own reason and hints\n"
         "                   at the usual mistakes\n"
         "      --no-wait    never wait for a key after a failure\n"
         "      --check      read the configuration and the roster as a run\n"
         "                   would, open nothing for output, and tell every\n"
         "                   problem on standard output; exit as the run\n"
         "                   would fail, or 0\n"
         "\n"
         "Boards of your own:\n" +
         helpEntry("  -C, --directory=DIR    ",
                   "run as if started in DIR: Brinmoss.CFG, relative names "
                   "and the current drive are taken from there") +
         helpEntry("      --config=FILE      ",
                   "read the configuration from FILE (a host path, relative "
                   "to DIR with -C) instead of Brinmoss.CFG") +
         helpEntry("      --top=N            ",
                   "both boards carry the first N players (1 to 32767); the "
                   "roster is still read whole, and one that fails a run "
                   "without --top fails with it") +
         helpEntry("      --sort=score       ",
                   "rank the players by score, highest first, before --top "
                   "cuts: a score's number is what it starts with after "
                   "spaces (+ or -, digits, then . and digits); scores "
                   "without one come last, equal scores keep the roster's "
                   "order; a player's number is the rank") +
         "      --plain-without-codes\n" +
         helpEntry("                         ",
                   "the plain board shows names and scores without their "
                   "escape sequences") +
         "\n"
         "The boards on the web:\n" +
         helpEntry("      --html=FILE        ",
                   "after the boards, write FILE: a web page of the colour "
                   "board's rows (HTML5, UTF-8, the colours it selects, no "
                   "closing prompt)") +
         helpEntry("      --json=FILE        ",
                   "after the boards and the page, write FILE: the ranking "
                   "as JSON (UTF-8: title, updated, and players with rank, "
                   "record, name, raw, score and points)") +
         helpEntry("                         ",
                   "FILE is a host path, relative to DIR with -C, replaced "
                   "whole as a board is; both follow --top and --sort") +
         "\n"
         "  An option's value may be the next word (-C DIR, --top 10), "
         "whatever it is;\n"
         "  -- ends the options; an option given twice is an error.\n"
         "\n"
         "Environment:\n"
         "  BRINMOSS_DRIVE_<letter>  the directory that is the root of the\n"
         "                           drive <letter>: (C:\\BBS\\SCORES.ANS)\n" +
         helpEntry(
             "  BRINMOSS_DEVICE_<NAME>   ",
             "the path of the device NAME (" + deviceVariableNames() + ")") +
         "\n"
         "Exit status:\n"
         "  0    a completed run\n"
         "  N    a failed run: N is the failure's number (53 File not found,\n"
         "       62 Input past end of file, ...; see brinmoss(1))\n"
         "  2    an unknown option or a bad value\n";
}

// The options that take a value.
enum class ValueOption : std::uint8_t {
  Directory,
  Config,
  Top,
  Sort,
  WebPage,
  RankingData
};
inline constexpr std::size_t kValueOptions = 6;

struct ValueOptionName {
  std::string_view name;
  ValueOption option;
};
constexpr ValueOptionName kValueOptionNames[] = {
    {"-C", ValueOption::Directory},
    {"--directory", ValueOption::Directory},
    {"--config", ValueOption::Config},
    {"--top", ValueOption::Top},
    {"--sort", ValueOption::Sort},
    {"--html", ValueOption::WebPage},
    {"--json", ValueOption::RankingData},
};

// What a value of each option must be, in the words of its usage error.
constexpr const char* kExpected[kValueOptions] = {
    "a directory's path",       "a file's path", "a number from 1 to 32767",
    "the one order is 'score'", "a file's path", "a file's path"};

// N of --top: decimal digits only, from 1 to kMaxTop; 0 when it is none.
int topValue(std::string_view value) {
  if (value.empty()) return 0;
  int n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > kMaxTop) return 0;
  }
  return n;
}

// The options read so far.
struct Reading {
  CommandLine options;
  bool help = false;
  bool version = false;
  bool ended = false;  // "--" was read
  // An option whose value is the next argument, as it was written.
  bool pending = false;
  ValueOption pendingOption = ValueOption::Directory;
  std::string_view pendingName;
  bool given[kValueOptions] = {};

  void refuse(UsageProblem problem, std::string_view option,
              std::string_view value = {}, const char* expected = "") {
    if (options.error.problem == UsageProblem::None)
      options.error = {problem, option, value, expected};
  }

  void take(std::string_view argument) {
    if (pending) {
      // The word after an option with a value is its value, whatever it is.
      pending = false;
      setValue(pendingOption, pendingName, argument);
      return;
    }
    if (ended) return;
    // "/?" asks for the usage as it does of any program on DOS and
    // Windows; every other argument without a leading '-' is ignored.
    if (argument == "/?") {
      help = true;
      return;
    }
    if (argument.empty() || argument.front() != '-') return;
    if (argument == "--") {
      ended = true;
      return;
    }
    const bool isLong = argument.substr(0, 2) == "--";
    // "--opt=V"; "-CV" for the one short option with a value.
    const std::size_t cut = isLong ? argument.find('=') : std::size_t{2};
    const std::string_view name = argument.substr(0, cut);
    const bool attached = cut < argument.size();
    const std::string_view value =
        attached ? argument.substr(cut + (isLong ? 1 : 0)) : std::string_view();
    for (const ValueOptionName& known : kValueOptionNames) {
      if (known.name != name) continue;
      if (attached) {
        setValue(known.option, name, value);
      } else {
        pending = true;
        pendingOption = known.option;
        pendingName = name;
      }
      return;
    }
    if (!isLong && attached) {
      refuse(UsageProblem::UnknownOption, argument);
    } else if (!flag(name)) {
      refuse(UsageProblem::UnknownOption, argument);
    } else if (attached) {
      refuse(UsageProblem::ValueNotTaken, name, value);
    }
  }

  // Sets the flag `name`; false when no flag has that name.
  bool flag(std::string_view name) {
    if (name == "-h" || name == "--help") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "-v" || name == "--verbose") {
      options.verbose = true;
    } else if (name == "--no-wait") {
      options.noWait = true;
    } else if (name == "--check") {
      options.check = true;
    } else if (name == "--plain-without-codes") {
      options.plainWithoutCodes = true;
    } else {
      return false;
    }
    return true;
  }

  void setValue(ValueOption option, std::string_view name,
                std::string_view value) {
    const auto index = static_cast<std::size_t>(option);
    if (given[index]) {
      refuse(UsageProblem::GivenTwice, name);
      return;
    }
    given[index] = true;
    bool good = !value.empty();
    switch (option) {
      case ValueOption::Directory:
        options.directory = value;
        break;
      case ValueOption::Config:
        options.configFile = value;
        break;
      case ValueOption::Top:
        options.top = topValue(value);
        good = options.top != 0;
        break;
      case ValueOption::Sort:
        good = value == "score";
        options.sortByScore = good;
        break;
      case ValueOption::WebPage:
        options.webPage = value;
        break;
      case ValueOption::RankingData:
        options.rankingData = value;
        break;
    }
    if (!good) refuse(UsageProblem::BadValue, name, value, kExpected[index]);
  }

  CommandLine result() {
    if (pending) refuse(UsageProblem::MissingValue, pendingName);
    CommandLine done = options;
    if (done.error.problem != UsageProblem::None) {
      done.action = CommandLine::Action::UsageError;
    } else if (help) {
      done.action = CommandLine::Action::Help;
    } else if (version) {
      done.action = CommandLine::Action::Version;
    }
    return done;
  }
};

// Writes `bytes` with every control byte as \xNN, so that what the user
// typed stays on one line.
void writeShown(std::FILE* out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      std::fprintf(out, "\\x%02X", byte);
    } else {
      std::fputc(byte, out);
    }
  }
}

// `before`, then `what` in quotes as writeShown writes it, then `after`.
void writeQuoted(std::FILE* out, const char* before, std::string_view what,
                 const char* after) {
  std::fputs(before, out);
  std::fputc('\'', out);
  writeShown(out, what);
  std::fputc('\'', out);
  std::fputs(after, out);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  Reading reading;
  for (const std::string_view argument : arguments) reading.take(argument);
  return reading.result();
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  Reading reading;
  for (int k = 1; k < argc; ++k) reading.take(argv[k]);
  return reading.result();
}

const std::string& helpText() {
  static const std::string text = makeHelpText();
  return text;
}

std::string_view versionText() {
  return "brinmoss " BRINMOSS_VERSION
         "\n"
         "Copyright (c) 2026 the brinmoss developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n";
}

void writeUsageError(std::FILE* out, const UsageError& error) {
  switch (error.problem) {
    case UsageProblem::None:
    case UsageProblem::UnknownOption:
      writeQuoted(out, "brinmoss: unknown option ", error.option, "");
      break;
    case UsageProblem::MissingValue:
      writeQuoted(out, "brinmoss: option ", error.option, " needs a value");
      break;
    case UsageProblem::BadValue:
      writeQuoted(out, "brinmoss: bad value ", error.value, " for ");
      writeQuoted(out, "", error.option, ": ");
      std::fputs(error.expected, out);
      break;
    case UsageProblem::ValueNotTaken:
      writeQuoted(out, "brinmoss: option ", error.option, " takes no value");
      break;
    case UsageProblem::GivenTwice:
      writeQuoted(out, "brinmoss: option ", error.option, " is given twice");
      break;
  }
  std::fputs("; 'brinmoss --help' lists the options\n", out);
}

void writeDirectoryError(std::FILE* out, std::string_view directory,
                         const char* reason) {
  writeQuoted(out, "brinmoss: cannot run in directory ", directory, ": ");
  std::fprintf(out, "%s\n", reason);
}

}  // namespace brinmoss
