#include "textio/file_name.h"

#include <vector>

#include "textio/host_failure.h"

namespace brinmoss {

namespace {

bool isReserved(char c) {
  constexpr std::string_view kReserved = "\"+,:;<=>[]|*?";
  return kReserved.find(c) != std::string_view::npos;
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
  return driveOf(path) != 0 ? path.substr(2) : path;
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
  if (const HostError error = host.nameView(name, &dir);
      error != HostError::None) {
    fail(failureFor(HostStep::NameView, error), site);
  }
  if (const FailureCode code = checkFullName(name, dir)) fail(code, site);
  return Device::DiskFile;
}

FailureCode checkNameBytes(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 32) return failure::kBadFileName;
    if (isReserved(name[i]) && !(i == 1 && driveOf(name) != 0)) {
      return failure::kBadFileName;
    }
  }
  for (const std::string_view part : nameComponents(withoutDrive(name))) {
    if (!componentValid(part)) return failure::kBadFileName;
  }
  return 0;
}

FailureCode checkFullName(std::string_view name, const DirectoryView& dir) {
  const std::string_view rest = withoutDrive(name);
  std::size_t depth = dir.depth;
  for (const std::string_view part : nameComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return failure::kBadFileName;
      --depth;
    } else {
      ++depth;
    }
  }
  const bool separated = dir.shown.empty() || rest.empty() ||
                         isSeparator(dir.shown.back()) ||
                         dir.shown.back() == ':' || isSeparator(rest.front());
  const std::size_t length =
      dir.shown.size() + (separated ? 0 : 1) + rest.size();
  return length > kMaxFullName ? failure::kBadFileName : 0;
}

}  // namespace brinmoss
