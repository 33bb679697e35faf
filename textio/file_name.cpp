#include "textio/file_name.h"

#include <array>
#include <vector>

namespace brinmoss {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool isLetter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isReserved(char c) {
  constexpr std::string_view kReserved = "\"+,:;<=>[]|*?";
  return kReserved.find(c) != std::string_view::npos;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool componentValid(std::string_view part) {
  if (part == "." || part == "..") return true;
  std::size_t periods = 0;
  for (char c : part) periods += c == '.' ? 1 : 0;
  if (part.front() == '.') return false;  // ".x", "...", "..x"
  return periods <= 1;
}

// Splits "X:" off a path.
std::string_view withoutDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) {
    return path.substr(2);
  }
  return path;
}

}  // namespace

NamedDevice namedDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return NamedDevice::None;
  std::string word;
  for (char c : name.substr(0, 4)) word.push_back(upper(c));
  static constexpr std::array<std::pair<std::string_view, NamedDevice>, 9>
      kDevices{{{"KYBD", NamedDevice::Keyboard},
                {"SCRN", NamedDevice::Screen},
                {"CONS", NamedDevice::Console},
                {"COM1", NamedDevice::Com1},
                {"COM2", NamedDevice::Com2},
                {"LPT1", NamedDevice::Lpt1},
                {"LPT2", NamedDevice::Lpt2},
                {"LPT3", NamedDevice::Lpt3},
                {"PIPE", NamedDevice::Pipe}}};
  for (const auto& [device, which] : kDevices) {
    if (word == device) return which;
  }
  return NamedDevice::None;
}

bool printerOptionsValid(std::string_view options) {
  const auto first = options.find_first_not_of(' ');
  if (first == std::string_view::npos) return true;
  const auto last = options.find_last_not_of(' ');
  const std::string_view word = options.substr(first, last - first + 1);
  return word.size() == 3 && upper(word[0]) == 'B' && upper(word[1]) == 'I' &&
         upper(word[2]) == 'N';
}

char driveOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && isLetter(name[0])) {
    return upper(name[0]);
  }
  return 0;
}

FailureCode checkNameBytes(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 32) return failure::kBadFileName;
    if (isReserved(name[i]) && !(i == 1 && c == ':' && isLetter(name[0]))) {
      return failure::kBadFileName;
    }
  }
  for (std::string_view part : components(withoutDrive(name))) {
    if (!componentValid(part)) return failure::kBadFileName;
  }
  return 0;
}

FailureCode checkFullName(std::string_view name,
                          std::string_view currentDirectory) {
  std::string_view prefix;
  std::vector<std::string_view> full;
  std::string_view rest = withoutDrive(name);
  if (driveOf(name) != 0) prefix = name.substr(0, 2);
  if (rest.empty() || !isSeparator(rest.front())) {
    const std::string_view base = withoutDrive(currentDirectory);
    if (driveOf(currentDirectory) != 0) prefix = currentDirectory.substr(0, 2);
    for (std::string_view part : components(base)) full.push_back(part);
  }
  for (std::string_view part : components(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (full.empty()) return failure::kBadFileName;
      full.pop_back();
      continue;
    }
    full.push_back(part);
  }
  std::size_t length = prefix.size() + (full.empty() ? 1 : 0);
  for (std::string_view part : full) length += 1 + part.size();
  return length > kMaxFullName ? failure::kBadFileName : 0;
}

}  // namespace brinmoss
