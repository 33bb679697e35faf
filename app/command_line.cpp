#include "app/command_line.h"

#include <cstdio>

namespace brinmoss {

namespace {

// The options read so far.
struct Reading {
  CommandLine options;
  bool help = false;
  bool version = false;

  void take(std::string_view argument) {
    // "/?" asks for the usage as it does of any program on DOS and
    // Windows; every other argument without a leading '-' is ignored.
    if (argument == "/?") {
      help = true;
      return;
    }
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

std::string_view helpText() {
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
         "                           drive <letter>: (C:\\BBS\\SCORES.ANS)\n"
         "  BRINMOSS_DEVICE_<NAME>   the path of the device NAME (NUL, CON,\n"
         "                           PRN, AUX, COM1-COM4, LPT1-LPT3, KYBD)\n"
         "\n"
         "Exit status:\n"
         "  0    a completed run\n"
         "  N    a failed run: N is the failure's number (53 File not found,\n"
         "       62 Input past end of file, ...; see brinmoss(1))\n"
         "  2    an unknown option\n";
}

std::string_view versionText() {
  return "brinmoss " BRINMOSS_VERSION
         "\n"
         "Copyright (c) 2026 the brinmoss developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n";
}

void writeUsageError(std::FILE* out, std::string_view option) {
  std::fprintf(out,
               "brinmoss: unknown option '%.*s'; 'brinmoss --help' lists the "
               "options\n",
               static_cast<int>(option.size()), option.data());
}

}  // namespace brinmoss
