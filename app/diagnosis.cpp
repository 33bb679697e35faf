/*
 * Builds the lines that explain a failed step from three sources: the facts recorded in the step,
 * what host.diagnostics() reports of the path, and a second reading of the file through a fresh
 * channel. failureNotes does that reading first, lets lineNote put its counts into words, and then
 * appends a hint for each mistake that matches, so one failure can yield several. nameWarnings and
 * startWarning need no failure: they judge a name or the first bytes alone. shownText escapes
 * names for display, while shellWord and cmdWord quote paths for the commands that hints suggest.
 */
#include "app/diagnosis.h"

#include <algorithm>
#include <array>
#include <new>

#include "board/config.h"
#include "host/host_path.h"
#include "textio/channel.h"
#include "textio/console.h"
#include "textio/ctrl_z.h"
#include "textio/text.h"

namespace brinmoss {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How the name rules end the reason of a drive without its variable.
constexpr std::string_view kUnset = " is not set";
// The lines of the configuration, for what a short one lacks.
constexpr std::size_t kConfigLines = 4;

// 40000 as "40,000".
std::string grouped(std::size_t number) {
  // Commas go in from the right, so an insertion never moves a position still to be visited. 32766
  // has five digits: a comma goes in at 2, `at` drops to 2 and the loop stops with "32,766". The
  // bound `> 3` keeps a three-digit number free of a leading comma.
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

// Gives four digits whatever the mode, from bits 11-9 down to bits 2-0, so 0644 comes out as
// "0644". Higher bits, where a system may keep the file type, are dropped.
std::string octal(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3)
    digits.push_back(static_cast<char>('0' + ((mode >> shift) & 7U)));
  return digits;
}

// A host path as a shell word: quoted when it holds more than the bytes a
// path usually has.
std::string shellWord(const std::string& path) {
  // An empty path is not plain, so it becomes '' and keeps its place in the command instead of
  // vanishing.
  bool plain = !path.empty();
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 128 up count as plain, so a UTF-8 name alone brings no quotes.
    plain = plain &&
            (byte >= 128 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
             (c >= 'a' && c <= 'z') ||
             std::string_view("/._-+:@%,").find(c) != std::string_view::npos);
  }
  if (plain) return path;
  // Between single quotes the shell takes every byte literally except the quote itself. Each one
  // therefore closes the string, adds an escaped quote and opens the string again: it's becomes
  // 'it'\''s'.
  std::string word = "'";
  for (const char c : path)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A host path as a word of cmd: quoted when it holds a space or a byte
// that cmd reads as its own.
std::string cmdWord(const std::string& path) {
  // An empty path gets a pair of quotes, so the command still has a word in its place.
  if (!path.empty() && path.find_first_of(" &()^%!,;=") == std::string::npos)
    return path;
  return "\"" + path + "\"";
}

// A host path as a word of the host's own command line.
std::string commandWord(Host& host, const std::string& path) {
  return host.nameFlavor() == NameFlavor::Posix ? shellWord(path)
                                                : cmdWord(path);
}

// What ends every line of the file at `path` in CR LF on Windows and keeps
// every other byte (a byte is one character of ISO 8859-1 there, so bytes
// 128 to 255 come back as they were).
std::string windowsLineEnds(const std::string& path) {
  // A single-quoted PowerShell string writes a quote as two: it's becomes it''s. This function
  // quotes for itself, so it takes the bare path and not the result of cmdWord.
  std::string quoted;
  for (const char c : path)
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // The pattern takes an optional CR along with the LF, so a line that already ends in CR LF does
  // not gain a second CR. The replacement is built from character codes because \r and \n mean
  // line ends in the pattern only, not in the replacement text.
  return "powershell -NoProfile -Command \"$e=[Text.Encoding]::GetEncoding("
         "28591); $t=$e.GetString([IO.File]::ReadAllBytes('" +
         quoted +
         "')) -replace '\\r?\\n', ([string][char]13 + [char]10); "
         "[IO.File]::WriteAllBytes('" +
         quoted +
         "', $e.GetBytes($t))\" ends every line in CR LF and keeps every "
         "other byte";
}

// What line `line` of the configuration holds.
std::string_view configLineMeaning(std::size_t line) {
  switch (line) {
    case 1:
      return "the roster's path";
    case 2:
      return "the colour board's path";
    default:
      return "the plain board's path";
  }
}

// What the lines of a file say, read as the run reads them.
struct LineFacts {
  std::size_t lines = 0;       // the lines read whole
  std::size_t lastLength = 0;  // the bytes of the last of them
  std::size_t longLine = 0;    // the line above the limit; 0: none
  std::size_t firstLf = 0;     // the first line that holds an LF; 0: none
};

// Reads the file `name` once more through the run's own channel on `host`,
// to its end or to a line above the limit; false when it cannot be read.
bool readLines(Host& host, std::string_view name, LineFacts* facts) {
  // Locals are destroyed in reverse order, so the store and the console outlive the channel that
  // is built from them.
  TextStore store;
  Console console(host);
  TextChannel channel(host, store, console);
  bool read = true;
  try {
    channel.openInput(name);
    while (!channel.atEnd()) {
      // Each line gives its room back before the next is read.
      const Text line = channel.readLine();
      // Counted only once readLine has returned, so after a throw `lines` is still the number of
      // lines read whole.
      ++facts->lines;
      facts->lastLength = line.size();
      if (facts->firstLf == 0 &&
          line.bytes().find('\n') != std::string_view::npos) {
        facts->firstLf = facts->lines;
      }
    }
  } catch (const Failure& failed) {
    read = failed.code == failure::kIllegalFunctionCall;
    if (read) facts->longLine = facts->lines + 1;
  } catch (const std::bad_alloc&) {
    // Running out of memory here only costs the note about lines; the hints that need no second
    // reading still follow.
    read = false;
  }
  // Reached after a full reading and after either caught failure, so the file does not stay open
  // behind the diagnosis.
  try {
    channel.closeAll();
  } catch (const Failure&) {
    // Only what was read counts.
  }
  return read;
}

// Whether bytes follow the first byte 26 (Ctrl-Z) of the file at the host
// path `path`: the run reads nothing after it.
bool bytesAfterCtrlZ(Host& host, const std::string& path) {
  // Asks the host directly, because the channel treats byte 26 as the end and could not see what
  // follows it. A file that does not open gives false, which just leaves the note out.
  Handle handle = 0;
  if (host.openRead(path, &handle) != HostError::None) return false;
  std::array<std::uint8_t, 4096> block{};
  // Kept across blocks: when byte 26 is the last byte of one block, `ended` stays true and the
  // first byte of the next block settles the answer.
  bool ended = false;
  bool after = false;
  for (;;) {
    std::size_t got = 0;
    // A read error ends the search just as the end of the file does, and the handle is still
    // closed below.
    if (host.read(handle, block.data(), block.size(), &got) !=
            HostError::None ||
        got == 0)
      break;
    const std::uint8_t* const begin = block.data();
    const std::uint8_t* const end = begin + got;
    const std::uint8_t* at = ended ? begin : std::find(begin, end, kCtrlZ);
    if (!ended && at != end) {
      ended = true;
      // Steps over the mark itself, so a byte 26 that closes the file with nothing behind it is
      // not reported: it hides nothing.
      ++at;
    }
    if (ended && at != end) {
      after = true;
      break;
    }
  }
  host.close(handle);
  return after;
}

// What the lines of a file that ended the run say, with what mends them:
// "" when they explain nothing.
std::string lineNote(Host& host, const FailedStep& step,
                     const LineFacts& facts) {
  const auto record = [&](std::size_t line) {
    return step.roster ? "record " + std::to_string((line + 1) / 2) + ", " : "";
  };
  std::string note;
  // A line above the limit is the whole explanation, so none of the causes further down is added
  // to it.
  if (step.code == failure::kIllegalFunctionCall && facts.longLine != 0) {
    return record(facts.longLine) + "line " + std::to_string(facts.longLine) +
           " is longer than " + grouped(kMaxLineLength) +
           " bytes, the most a line holds: shorten it";
  }
  // An odd count means that the last record has its score but no name: 7 lines are three records
  // and a lone score.
  if (step.code == failure::kInputPastEnd && step.roster &&
      facts.lines % 2 == 1) {
    note = record(facts.lines) + "line " + std::to_string(facts.lines) +
           ": a score with no name line after it: the file ends";
  } else if (step.code == failure::kInputPastEnd && !step.roster &&
             facts.lines < kConfigLines) {
    note = facts.lines == 0
               ? std::string("the file holds no line")
               : "the file ends after line " + std::to_string(facts.lines);
    note += "; a configuration holds " + std::to_string(kConfigLines) +
            " lines, each ended by CR LF: the roster's path, the colour "
            "board's, the plain board's and the ANSI setting";
  } else {
    // The counts do not fit the failure, as with an even number of roster lines or a configuration
    // of four lines or more. Saying nothing is better than naming a line that may not be at fault.
    return "";
  }
  // At most one cause is added, and a lone LF comes first because it falsifies the count itself:
  // "300", LF, "Player 300" is read as one line, so advice to add a name after it would mislead.
  if (facts.firstLf != 0) {
    note += "; line " + std::to_string(facts.firstLf) +
            " ends in LF alone, which ends no line";
    // Those lines were read as separate lines without an LF in them, so a CR must have ended each.
    if (facts.firstLf > 1) note += "; the lines before it end in CR";
  } else if (bytesAfterCtrlZ(host, step.hostPath)) {
    note += "; a byte 26 (Ctrl-Z) after line " + std::to_string(facts.lines) +
            " ends the file, and nothing after it is read: remove that byte";
  } else if (step.roster && facts.lastLength == 0) {
    // The empty line was read as a score. Removing it makes the count even again, whereas adding a
    // name would complete a record nobody wanted.
    note += "; line " + std::to_string(facts.lines) +
            " is an empty last line, which starts a record of its own: "
            "remove it";
  } else if (step.roster) {
    note += "; add the player's name after line " +
            std::to_string(facts.lines) + ", or remove line " +
            std::to_string(facts.lines);
  }
  return note;
}

}  // namespace

std::string shownText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // substr is cut short at the end of the text, so a tail of one or two bytes simply compares
    // unequal.
    const bool mark = text.substr(at, kByteOrderMark.size()) == kByteOrderMark;
    const std::size_t count = mark ? kByteOrderMark.size() : 1;
    // Bytes from 128 up pass unchanged, which keeps UTF-8 names legible; a lone EF passes too,
    // since only the full three-byte mark is escaped.
    if (!mark && byte >= 32 && byte != 127) {
      shown.push_back(text[at]);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto each = static_cast<unsigned char>(text[at + i]);
      shown += "\\x";
      shown.push_back(kDigits[each >> 4]);
      shown.push_back(kDigits[each & 15]);
    }
    // The loop's own ++at makes the last step, so a mark moves on by three bytes in all and a
    // control byte by one.
    at += count - 1;
  }
  return shown;
}

std::vector<std::string> nameWarnings(Host& host, std::string_view name,
                                      std::size_t configLine,
                                      std::string_view configName) {
  std::vector<std::string> warnings;
  const bool posix = host.nameFlavor() == NameFlavor::Posix;
  const std::string config(configName);
  // A mark that begins the configuration begins its first line's name.
  if (configLine == 1 &&
      name.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    warnings.push_back(
        "'" + config +
        "': the file begins with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF), "
        "which became part of its first line; save it again without one "
        "(Notepad: Save As, encoding ANSI or UTF-8, not UTF-8 with BOM)" +
        (posix ? ", or sed -i '1s/^\\xEF\\xBB\\xBF//' " + config
               : std::string()));
  }
  // For "r.txt" and two spaces, `kept` is 4 and the size 7, which leaves 7 - 5 = 2 spaces. An
  // empty name or one of spaces only has no last other byte, and its whole length counts.
  const std::size_t kept = name.find_last_not_of(' ');
  const std::size_t spaces =
      name.size() - (kept == std::string_view::npos ? 0 : kept + 1);
  if (spaces != 0) {
    warnings.push_back(
        "'" + shownText(name) + "': the name ends in " +
        std::to_string(spaces) +
        (spaces == 1 ? " space, which is" : " spaces, which are") +
        " part of the name" +
        (configLine == 0 || spaces == name.size()
             ? std::string()
             : ": the file " +
                   std::string(configLine == 1 ? "read" : "written") +
                   " is not '" + shownText(name.substr(0, kept + 1)) +
                   "'; take " + (spaces == 1 ? "it" : "them") +
                   " off the end of line " + std::to_string(configLine) +
                   " of " + config));
  }
  return warnings;
}

std::string startWarning(Host& host, std::string_view name,
                         const std::string& hostPath, std::string_view start) {
  // Fewer than three bytes can never equal the mark, so a very short start gives no warning.
  if (start.substr(0, kByteOrderMark.size()) != kByteOrderMark) return "";
  const bool posix = host.nameFlavor() == NameFlavor::Posix;
  return "'" + shownText(name) + "' as " + shownText(hostPath) +
         ": the file begins with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF), "
         "which the run reads as part of line 1, the first score; save it "
         "again without one (Notepad: Save As, encoding ANSI)" +
         (posix ? ", or sed -i '1s/^\\xEF\\xBB\\xBF//' " + shellWord(hostPath)
                : std::string());
}

std::vector<std::string> failureNotes(Host& host, const FailedStep& step,
                                      std::span<char* const> options) {
  Diagnostics& machine = host.diagnostics();
  std::vector<std::string> notes;
  const std::string named = "'" + shownText(step.name) + "'";
  const PathReport path = !step.hostPath.empty()
                              ? machine.describePath(step.hostPath)
                              : PathReport{};
  const bool posix = host.nameFlavor() == NameFlavor::Posix;
  // Quoted for a command line, whereas `named` is escaped for reading; a hint needs each in its
  // own place.
  const std::string file = commandWord(host, step.hostPath);
  // May be empty; the hints then leave out the name and any chown that would need it.
  const std::string user = machine.runUser();
  const std::string config(step.configName);

  // Where the lines went wrong, from a second reading of a regular file.
  LineFacts lines;
  // The second reading stands last in the chain so that it happens only for a regular file: a pipe
  // or a device could block or give other bytes. `scanned` is also false when that reading fails,
  // so `lines` may be used only where it is true.
  const bool scanned = step.reading && path.regular &&
                       (step.code == failure::kInputPastEnd ||
                        step.code == failure::kIllegalFunctionCall) &&
                       readLines(host, step.name, &lines);
  if (scanned) {
    if (const std::string note = lineNote(host, step, lines); !note.empty())
      notes.push_back(named + " as " + shownText(step.hostPath) + ": " + note);
  }

  // The hints, one per mistake.
  // An LF that is no part of a CR LF: all of them, or one of a mixed file.
  const bool loneLf =
      (step.sawLf && !step.sawCr) || (scanned && lines.firstLf != 0);
  // The run's own bytes can prove only a file with LF and no CR, and that holds even if the second
  // reading failed. In a mixed file both were seen, and only the scan can tell a lone LF from a CR
  // LF.
  if (step.reading && loneLf &&
      (step.code == failure::kInputPastEnd ||
       step.code == failure::kIllegalFunctionCall)) {
    const std::string target = step.hostPath.empty() ? "FILE" : file;
    // The sed pattern drops any CR already at the end before it adds one, so mended lines are not
    // doubled. On Windows the bare path is passed, since windowsLineEnds does its own quoting.
    const std::string mend =
        posix ? "unix2dos " + target +
                    " (Debian's dos2unix package) or sed -i 's/\\r*$/\\r/' " +
                    target + " ends every line in CR LF"
              : windowsLineEnds(step.hostPath.empty() ? "FILE" : step.hostPath);
    notes.push_back(named + ": lines end at CR; " +
                    (step.sawCr ? "some lines of this file end in LF alone"
                                : "this file has LF line ends only") +
                    ": " + mend);
  }
  // The three cases exclude each other. This user's own file is tested before the general one,
  // because its owner can mend it with chmod and needs no change of owner. A report without an
  // owner skips them all.
  if (step.code == failure::kPathFileAccessError && !path.owner.empty() &&
      path.regular) {
    if (step.reading && !path.readable) {
      notes.push_back(named + ": this user" +
                      (user.empty() ? "" : " (" + user + ")") +
                      " may not read the file; its owner is " + path.owner +
                      " and its mode " + octal(path.mode));
    } else if (!step.reading && !path.writable && path.ownerIsUser) {
      notes.push_back(named + ": the file is this user's own and read-only" +
                      " (mode " + octal(path.mode) + "): chmod u+w " + file);
    } else if (!step.reading && !path.writable) {
      // The chown is left out when the user is unknown, and for root, whom a change of owner to
      // root would not help.
      notes.push_back(named +
                      ": the file exists and this user may not write it; "
                      "its owner is " +
                      path.owner +
                      (user.empty() || user == "root"
                           ? std::string()
                           : ": chown " + user + " " + file + ", as root"));
    }
  }
  // Rests on the attribute alone, not on an owner, so it also answers for a report that the checks
  // above passed over.
  if (step.code == failure::kPathFileAccessError && !step.reading &&
      path.regular && path.readOnlyAttribute) {
    notes.push_back(named + ": the file is read-only (its read-only " +
                    "attribute is set): attrib -r " + file);
  }
  // A board that does not exist yet cannot show its medium, so its folder is asked instead, and
  // only in that case.
  if (!step.reading && !step.hostPath.empty() &&
      (path.readOnlyMedium ||
       (!path.exists &&
        machine.describePath(folderOf(step.hostPath, host.nameFlavor()))
            .readOnlyMedium))) {
    notes.push_back(named + ": " + shownText(step.hostPath) +
                    " is on a read-only medium (a file system mounted "
                    "read-only, a write-protected disk): mount it to be "
                    "written, or name a board elsewhere in " +
                    config);
  }
  if (step.code == failure::kPathNotFound && !step.hostPath.empty()) {
    const std::string folder = folderOf(step.hostPath, host.nameFlavor());
    const std::string word = commandWord(host, folder);
    std::string make;
    // Making the folder would not bring the missing file, so mkdir is offered only for a file to
    // be written.
    if (step.reading) {
      make = "";
    } else if (!posix) {
      make = ": mkdir " + word;
    } else if (user.empty() || user == "root") {
      make = ": mkdir -p " + word + ", then chown it to the BBS user (chown " +
             "bbs " + word + ")";
    } else {
      make = ": mkdir -p " + word + " as " + user + ", or as root mkdir -p " +
             word + " && chown " + user + " " + word;
    }
    notes.push_back(named + ": the folder " + shownText(folder) +
                    " does not exist" + make);
  }
  // configLine 0 marks the configuration itself, so there is no line to blame and the hint turns
  // to the directory of the start.
  if (step.code == failure::kFileNotFound && step.reading &&
      step.configLine == 0) {
    const std::string folder = folderOf(step.hostPath, host.nameFlavor());
    notes.push_back(named + ": the configuration is looked for in the " +
                    "current directory" +
                    (step.hostPath.empty() || folder == "."
                         ? std::string()
                         : " (" + shownText(folder) + ")") +
                    ": start brinmoss in the door's folder, or give that "
                    "folder with -C DIR");
  }
  // The reason must be longer than the ending, so at least one character is left for the variable;
  // the hint below takes its last character as the drive letter, and an empty name has none.
  if (step.code == failure::kDeviceUnavailable &&
      step.reason.size() > kUnset.size() &&
      step.reason.compare(step.reason.size() - kUnset.size(), kUnset.size(),
                          kUnset) == 0) {
    const std::string variable =
        step.reason.substr(0, step.reason.size() - kUnset.size());
    notes.push_back(
        named + ": " + variable + " gives the folder that stands for drive " +
        variable.substr(variable.size() - 1) + ": (for example " + variable +
        (posix ? "=/srv/bbs" : "=D:\\BBS") + "); set it where the run starts");
  }
  if (step.code == failure::kPathFileAccessError && !step.hostPath.empty() &&
      host.runByAdministrator()) {
    // What the run's own walk refused, and the command that runs it as the
    // door's owner with this run's variables and options, every word that
    // comes from the machine quoted for the shell.
    if (const TreeFacts tree = machine.rootTreeFacts(step.hostPath);
        tree.refused) {
      // The door's owner is preferred; the other user is named only when no such owner is known.
      const bool door = !tree.doorOwner.empty();
      const std::string& owner = door ? tree.doorOwner : tree.stepUser;
      std::string note = named +
                         ": a run as root opens nothing that another user "
                         "can change, and " +
                         shownText(tree.words);
      // An empty owner or one with a space is not put into a command as a user name; the hint then
      // speaks of root alone.
      if (!owner.empty() && owner.find(' ') == std::string::npos) {
        std::string command = "runuser -u " + shellWord(owner) + " --";
        const auto variables = host.variables("BRINMOSS_");
        // What follows the -- must be a command, so assignments there need env in front. shellWord
        // does not count = as plain, so each pair comes out quoted as a single word.
        if (!variables.empty()) command += " env";
        for (const auto& [variable, value] : variables)
          command += " " + shellWord(variable + "=" + value);
        command += " brinmoss";
        for (const std::string_view option : options) {
          if (!option.empty()) command += " " + shellWord(std::string(option));
        }
        // The quoting above serves the shell; shownText then escapes control bytes, so a line
        // break in a value cannot split the note.
        note += (door ? ": run it as the door's owner: "
                      : ": run it as the user who can change it: ") +
                shownText(command);
      } else {
        note += ": give it to root alone";
      }
      notes.push_back(note);
    }
  }
  // When a file that does not exist yet cannot be written, the rights in question are those of its
  // folder, so the folder is described and judged like the file above: chmod for this user's own,
  // chown for another's.
  if (step.code == failure::kPathFileAccessError && !step.reading &&
      path.known && !path.exists) {
    const std::string folder = folderOf(step.hostPath, host.nameFlavor());
    const PathReport where = machine.describePath(folder);
    if (where.directory && !where.writable && where.ownerIsUser) {
      notes.push_back(named + ": the folder " + shownText(folder) +
                      " is this user's own and read-only (mode " +
                      octal(where.mode) + "): chmod u+w " + shellWord(folder));
    } else if (where.directory && !where.writable && !where.owner.empty()) {
      notes.push_back(
          named + ": this user" + (user.empty() ? "" : " (" + user + ")") +
          " may not make files in the folder " + shownText(folder) +
          "; its owner is " + where.owner +
          (user.empty()
               ? std::string()
               : ": chown " + user + " " + shellWord(folder) + ", as root"));
    }
  }
  // The line of the configuration that named a file it could not find.
  const bool nameFailed = step.code == failure::kBadFileNameOrNumber ||
                          step.code == failure::kFileNotFound ||
                          step.code == failure::kBadFileName ||
                          step.code == failure::kDeviceUnavailable ||
                          step.code == failure::kPathNotFound;
  // Added after the specific hints, not instead of them: a missing folder yields both its mkdir
  // and the line that named it. A configLine of 0 has no line to show.
  if (step.configLine != 0 && nameFailed) {
    notes.push_back(
        named + ": line " + std::to_string(step.configLine) + " of " + config +
        ", " + std::string(configLineMeaning(step.configLine)) +
        (step.hostPath.empty() ? std::string()
                               : ", resolved to " + shownText(step.hostPath)) +
        ": mend that line if it names the wrong file");
  }

  return notes;
}

}  // namespace brinmoss
