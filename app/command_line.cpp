/*
 * Turns the program's arguments into a CommandLine and supplies the texts for help, the version
 * and an unknown option. The arguments pass one at a time through a small accumulator, and the
 * action is settled only after the last of them, so a later option can still outrank an earlier
 * one. The help is a fixed text around one computed entry, the device names, which are gathered
 * from the device table so that the two stay in step.
 */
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
  // Names that share a stem, with the single digits seen after it; `digits` stays empty for a name
  // without a number, such as NUL.
  struct Group {
    std::string stem;    // "COM"
    std::string digits;  // "1234"
  };
  // A vector searched from the front, because the groups must keep the order in which the table
  // first names them.
  std::vector<Group> groups;
  for (const DeviceInfo& row : deviceTable()) {
    if (row.physical == nullptr) continue;
    const std::string_view name = row.name;
    // Needs a name that is not empty, since back() has nothing to read otherwise. Only the last
    // character counts as the number: COM1 splits into COM and 1.
    const bool numbered = name.back() >= '0' && name.back() <= '9';
    const std::string_view stem =
        numbered ? name.substr(0, name.size() - 1) : name;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.stem == stem; });
    // The iterator is taken anew from insert, as growing the vector may invalidate the old one.
    if (group == groups.end())
      group = groups.insert(groups.end(), {std::string(stem), ""});
    // A device with several rows adds its digit once; the range test below relies on the digits
    // being distinct.
    if (numbered && group->digits.find(name.back()) == std::string::npos)
      group->digits += name.back();
  }
  std::string list;
  const auto add = [&](const std::string& name) {
    list += (list.empty() ? "" : ", ") + name;
  };
  for (Group& g : groups) {
    std::sort(g.digits.begin(), g.digits.end());
    // Sorted, distinct digits have no gap exactly when the last minus the first is the count less
    // one. 1234 gives 4 - 1 = 3 for a count of 4 and becomes COM1-COM4; 1 and 3 give 2 for a count
    // of 2 and are listed one by one, as is a single digit.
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
  // The term stands where later lines have their indent, and both have the same length, so one
  // length test serves every line.
  std::string line = term;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // A line longer than the indent already holds a word. The first word of a line is never moved
    // down, so an overlong word sticks out instead of leaving an empty line behind. The 1 is the
    // space between: a line of 66 columns still takes a word of 5 (72) but not one of 6.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
      entry += line + "\n";
      line = indent;
    }
    line += (line.size() > indent.size() ? " " : "") + word;
    // Steps over the space; after the last word this lies past the end and stops the loop.
    at = end + 1;
  }
  return entry + line + "\n";
}

// The widths of the fixed lines are set by hand; only the device entry is wrapped by code, as its
// length depends on the table.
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
         "  2    an unknown option\n";
}

// The options read so far.
struct Reading {
  CommandLine options;
  // Kept as flags instead of setting the action at once, because their rank is known only when
  // every argument has been seen.
  bool help = false;
  bool version = false;

  void take(std::string_view argument) {
    // "/?" asks for the usage as it does of any program on DOS and
    // Windows; every other argument without a leading '-' is ignored.
    if (argument == "/?") {
      help = true;
      return;
    }
    // The test for an empty argument comes first because front() needs a character. A lone "-"
    // passes on and is treated as an option.
    if (argument.empty() || argument.front() != '-') return;
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--no-wait") {
      options.noWait = true;
    } else if (options.unknown.empty()) {
      options.unknown = argument;
    }
  }

  // Ranks what was asked for: an unknown option, then help, then the version, whatever their order
  // in the arguments. With none of them the action keeps its default, Run.
  CommandLine result() const {
    CommandLine done = options;
    if (!done.unknown.empty()) {
      done.action = CommandLine::Action::UsageError;
    } else if (help) {
      done.action = CommandLine::Action::Help;
    } else if (version) {
      done.action = CommandLine::Action::Version;
    }
    return done;
  }
};

}  // namespace

// Every element is read as an argument, so the program's name must not be among them.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  Reading reading;
  for (const std::string_view argument : arguments) reading.take(argument);
  return reading.result();
}

// Starting at 1 skips the program's name; an argc of 0 or 1 reads nothing and gives a plain run.
CommandLine parseCommandLine(int argc, const char* const* argv) {
  Reading reading;
  for (int k = 1; k < argc; ++k) reading.take(argv[k]);
  return reading.result();
}

// Built on the first call and kept until the program ends, so the reference stays valid and a run
// that never shows the help does not build it.
const std::string& helpText() {
  static const std::string text = makeHelpText();
  return text;
}

// BRINMOSS_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time; the view therefore never dangles.
std::string_view versionText() {
  return "brinmoss " BRINMOSS_VERSION
         "\n"
         "Copyright (c) 2026 the brinmoss developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n";
}

void writeUsageError(std::FILE* out, std::string_view option) {
  // The length is passed along because a string_view need not end in a null character, and printf
  // wants that length as an int.
  std::fprintf(out,
               "brinmoss: unknown option '%.*s'; 'brinmoss --help' lists the "
               "options\n",
               static_cast<int>(option.size()), option.data());
}

}  // namespace brinmoss
