#include "app/diagnosis.h"

#include <array>

#include "board/config.h"
#include "textio/channel.h"

namespace brinmoss {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The lines of the configuration, for what a short one lacks.
constexpr std::size_t kConfigLines = 4;

// 40000 as "40,000".
std::string grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

std::string octal(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3)
    digits.push_back(static_cast<char>('0' + ((mode >> shift) & 7U)));
  return digits;
}

// A host path as a shell word: quoted when it holds more than the bytes a
// path usually has.
std::string shellWord(const std::string& path) {
  bool plain = !path.empty();
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    plain = plain &&
            (byte >= 128 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
             (c >= 'a' && c <= 'z') ||
             std::string_view("/._-+:@%,").find(c) != std::string_view::npos);
  }
  if (plain) return path;
  std::string word = "'";
  for (const char c : path)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The folder of a host path: what stands before its last separator.
std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

// Reads the file at the host path `path` once more, through the host, to
// its end.
bool scanFile(Host& host, const std::string& path, LineFacts* facts) {
  Handle handle = 0;
  if (host.openRead(path, &handle) != HostError::None) return false;
  LineScanner scanner;
  std::array<std::uint8_t, 4096> block{};
  bool whole = true;
  for (;;) {
    std::size_t got = 0;
    if (host.read(handle, block.data(), block.size(), &got) !=
        HostError::None) {
      whole = false;
      break;
    }
    if (got == 0) break;
    scanner.feed(block.data(), got);
  }
  host.close(handle);
  *facts = scanner.finish();
  return whole;
}

// What the lines of a file that ended the run say: "" when they explain
// nothing.
std::string lineNote(const FailedStep& step, const LineFacts& facts) {
  const auto record = [&](std::size_t line) {
    return step.roster ? "record " + std::to_string((line + 1) / 2) + ", " : "";
  };
  std::string note;
  if (step.code == failure::kIllegalFunctionCall && facts.longLine != 0) {
    note = record(facts.longLine) + "line " + std::to_string(facts.longLine) +
           " is " + grouped(facts.longLength) +
           " bytes; a line holds at most " + grouped(kMaxLineLength);
  } else if (step.code == failure::kInputPastEnd && step.roster &&
             facts.lines % 2 == 1) {
    note = record(facts.lines) + "line " + std::to_string(facts.lines) +
           ": a score with no name line after it: the file ends";
  } else if (step.code == failure::kInputPastEnd && !step.roster &&
             facts.lines < kConfigLines) {
    note = facts.lines == 0
               ? std::string("the file holds no line")
               : "the file ends after line " + std::to_string(facts.lines);
    note +=
        "; a configuration holds " + std::to_string(kConfigLines) + " lines";
  } else {
    return "";
  }
  if (facts.firstLf != 0) {
    note += "; line " + std::to_string(facts.firstLf) + " ends in LF alone";
    if (facts.firstLf > 1)
      note += facts.crLfBeforeLf ? "; the lines before it end in CR LF"
                                 : "; the lines before it end in CR";
  } else if (facts.bytesAfterEnd) {
    note += "; a byte 26 (Ctrl-Z) after line " + std::to_string(facts.lines) +
            " ends the file, and nothing after it is read";
  } else if (step.roster && step.code == failure::kInputPastEnd &&
             facts.lastLength == 0 && facts.lastEndedByCr) {
    note += "; line " + std::to_string(facts.lines) +
            " is an empty last line, which starts a record of its own";
  }
  return note;
}

}  // namespace

std::string shownText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool mark = text.substr(at, kByteOrderMark.size()) == kByteOrderMark;
    const std::size_t count = mark ? kByteOrderMark.size() : 1;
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
    at += count - 1;
  }
  return shown;
}

void LineScanner::endLine(bool byCr) {
  ++facts_.lines;
  if (length_ > kMaxLineLength && facts_.longLine == 0) {
    facts_.longLine = facts_.lines;
    facts_.longLength = length_;
  }
  if (lineHasLf_ && facts_.firstLf == 0) {
    facts_.firstLf = facts_.lines;
    facts_.crLfBeforeLf = startCrLf_;
  }
  facts_.lastLength = length_;
  facts_.lastEndedByCr = byCr;
  previousCrLf_ = false;
  inLine_ = false;
  afterCr_ = byCr;
}

void LineScanner::feed(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t at = 0; at < count; ++at) {
    const std::uint8_t byte = bytes[at];
    if (ended_) {
      facts_.bytesAfterEnd = true;
      return;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (byte == '\n') {
        previousCrLf_ = true;
        continue;
      }
    }
    if (byte == 26) {
      ended_ = true;
      continue;
    }
    if (!inLine_) {
      inLine_ = true;
      length_ = 0;
      lineHasLf_ = false;
      lfRun_ = false;
      startCrLf_ = previousCrLf_;
    }
    if (byte == '\r' && !lfRun_) {
      endLine(true);
    } else if (byte == '\n') {
      ++length_;
      lineHasLf_ = true;
      lfRun_ = true;
    } else if (byte != 0) {
      ++length_;
      lfRun_ = false;
    }
  }
}

LineFacts LineScanner::finish() {
  if (inLine_) endLine(false);
  return facts_;
}

std::vector<std::string> failureNotes(Host& host, const FailedStep& step,
                                      const MachineFacts& machine) {
  std::vector<std::string> notes;
  const std::string named = "'" + shownText(step.name) + "'";
  const PathFacts path = machine.path && !step.hostPath.empty()
                             ? machine.path(step.hostPath)
                             : PathFacts{};
  const std::string file = shellWord(step.hostPath);
  const std::string user = machine.user ? machine.user() : "";

  // Where the lines went wrong, from a second reading of a regular file.
  LineFacts lines;
  const bool scanned = step.reading && path.regular &&
                       (step.code == failure::kInputPastEnd ||
                        step.code == failure::kIllegalFunctionCall) &&
                       scanFile(host, step.hostPath, &lines);
  if (scanned) {
    if (const std::string note = lineNote(step, lines); !note.empty())
      notes.push_back(named + " as " + shownText(step.hostPath) + ": " + note);
  }

  // The hints, one per mistake.
  if (step.name.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    notes.push_back(
        "'" + std::string(kConfigFileName) +
        "': the file begins with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF), "
        "which became part of its first line; save it again without one "
        "(Notepad: Save As, encoding ANSI or UTF-8, not UTF-8 with BOM), or "
        "sed -i '1s/^\\xEF\\xBB\\xBF//' " +
        std::string(kConfigFileName));
  }
  // An LF that is no part of a CR LF: all of them, or one of a mixed file.
  const bool loneLf =
      (step.sawLf && !step.sawCr) || (scanned && lines.firstLf != 0);
  if (step.reading && loneLf &&
      (step.code == failure::kInputPastEnd ||
       step.code == failure::kIllegalFunctionCall)) {
    const std::string target = step.hostPath.empty() ? "FILE" : file;
    notes.push_back(named + ": lines end at CR; " +
                    (step.sawCr ? "some lines of this file end in LF alone"
                                : "this file has LF line ends only") +
                    ": unix2dos " + target +
                    " (Debian's dos2unix package) or sed -i 's/\\r*$/\\r/' " +
                    target + " ends every line in CR LF");
  }
  const std::size_t kept = step.name.find_last_not_of(' ');
  if (const std::size_t spaces =
          step.name.size() - (kept == std::string_view::npos ? 0 : kept + 1)) {
    notes.push_back(named + ": the name ends in " + std::to_string(spaces) +
                    (spaces == 1 ? " space, which is" : " spaces, which are") +
                    " part of the name");
  }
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
      notes.push_back(named +
                      ": the file exists and this user may not write it; "
                      "its owner is " +
                      path.owner);
    }
  }
  if (step.code == failure::kPathFileAccessError && machine.rootTree &&
      !step.hostPath.empty() && host.runByAdministrator()) {
    // What the run's own walk refused, and the command that runs it as the
    // door's owner with this run's variables and options, every word that
    // comes from the machine quoted for the shell.
    if (const TreeFacts tree = machine.rootTree(step.hostPath); tree.refused) {
      const bool door = !tree.doorOwner.empty();
      const std::string& owner = door ? tree.doorOwner : tree.stepUser;
      std::string note = named +
                         ": a run as root opens nothing that another user "
                         "can change, and " +
                         shownText(tree.words);
      if (!owner.empty() && owner.find(' ') == std::string::npos) {
        std::string command = "runuser -u " + shellWord(owner) + " --";
        const auto variables = host.variables("BRINMOSS_");
        if (!variables.empty()) command += " env";
        for (const auto& [variable, value] : variables)
          command += " " + shellWord(variable + "=" + value);
        command += " brinmoss";
        for (const std::string_view option : machine.options) {
          if (!option.empty()) command += " " + shellWord(std::string(option));
        }
        note += (door ? ": run it as the door's owner: "
                      : ": run it as the user who can change it: ") +
                shownText(command);
      } else {
        note += ": give it to root alone";
      }
      notes.push_back(note);
    }
  }
  if (step.code == failure::kPathFileAccessError && !step.reading &&
      path.known && !path.exists && machine.path) {
    const std::string folder = folderOf(step.hostPath);
    const PathFacts where = machine.path(folder);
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
  return notes;
}

}  // namespace brinmoss
