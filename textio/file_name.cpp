#include "textio/file_name.h"

#include <vector>

#include "textio/host_failure.h"

namespace brinmoss {

namespace {

bool isLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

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
  for (const char c : part) periods += c == '.' ? 1 : 0;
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

Device resolveName(Host& host, std::string_view name, CallSite site) {
  if (name.empty()) fail(failure::kBadFileNameOrNumber, site);
  const Device device = namedDevice(name);
  if (device != Device::DiskFile) {
    const std::string_view options = name.substr(5);
    std::uint32_t speed = 0;
    const AfterColon kind = deviceInfo(device).afterColon;
    if ((kind == AfterColon::Printer && !printerOptionsValid(options)) ||
        (kind == AfterColon::Serial && !parseSerialSpeed(options, &speed))) {
      fail(failure::kBadFileName, site);
    }
    return device;
  }
  if (const FailureCode code = checkNameBytes(name)) fail(code, site);
  DirectoryView dir;
  if (const HostError error = host.currentDirectory(driveOf(name), &dir);
      error != HostError::None) {
    fail(failureFor(HostStep::CurrentDirectory, error), site);
  }
  if (const FailureCode code = checkFullName(name, dir)) fail(code, site);
  return Device::DiskFile;
}

char driveOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && isLetter(name[0])) {
    return upperAscii(name[0]);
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
  for (const std::string_view part : components(withoutDrive(name))) {
    if (!componentValid(part)) return failure::kBadFileName;
  }
  return 0;
}

FailureCode checkFullName(std::string_view name, const DirectoryView& dir) {
  const std::string_view rest = withoutDrive(name);
  const bool absolute = !rest.empty() && isSeparator(rest.front());
  // The climb follows the real directory; the length is what DOS would
  // have seen: an absolute name as written, a relative one behind the
  // directory as DOS shows it.
  std::size_t depth = absolute ? 0 : dir.depth;
  for (const std::string_view part : components(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return failure::kBadFileName;
      --depth;
    } else {
      ++depth;
    }
  }
  std::size_t length = name.size();
  if (!absolute) {
    const bool separated =
        rest.empty() || (!dir.shown.empty() && isSeparator(dir.shown.back()));
    length = dir.shown.size() + (separated ? 0 : 1) + rest.size();
  }
  return length > kMaxFullName ? failure::kBadFileName : 0;
}

}  // namespace brinmoss
