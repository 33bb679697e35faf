#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host-posix.h"

namespace brinmoss {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperCase(a) == upperCase(b);
}

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (isSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// The entry of `dir` equal to `part` without regard to case; the first in
// byte order when several are.
std::string findIgnoringCase(const std::string& dir, const std::string& part) {
  std::string found;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return found;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view candidate = entry->d_name;
    if (sameIgnoringCase(candidate, part) &&
        (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  closedir(stream);
  return found;
}

}  // namespace

std::string posixDevicePath(Device device) {
  const DeviceInfo& info = deviceInfo(device);
  for (const std::string_view name : {info.name, info.physicalDevice}) {
    const std::string variable = "BRINMOSS_DEVICE_" + std::string(name);
    if (const char* path = std::getenv(variable.c_str()); path && *path) {
      return path;
    }
  }
  const std::string_view physical = info.physicalDevice;
  if (physical == "CON" || physical == "KYBD") return "/dev/tty";
  if (physical.size() == 4 && physical.substr(0, 3) == "LPT") {
    return "/dev/lp" + std::to_string(physical[3] - '1');
  }
  if (physical.size() == 4 && physical.substr(0, 3) == "COM") {
    return "/dev/ttyS" + std::to_string(physical[3] - '1');
  }
  return "/dev/null";
}

std::string dosViewOf(const std::string& real) {
  std::string shown = "C:\\";
  std::size_t longest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("BRINMOSS_DRIVE_") + letter;
    const char* root = std::getenv(variable.c_str());
    char resolved[PATH_MAX];
    if (root == nullptr || *root == '\0' || realpath(root, resolved) == nullptr)
      continue;
    std::string base = resolved;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    const bool inside =
        real == base || (real.compare(0, base.size(), base) == 0 &&
                         (base == "/" || real[base.size()] == '/'));
    if (!inside || (longest != 0 && base.size() <= longest)) continue;
    longest = base.size();
    std::string below = real.substr(base == "/" ? 1 : base.size());
    if (!below.empty() && below.front() == '/') below.erase(0, 1);
    for (char& c : below) c = c == '/' ? '\\' : c;
    shown = std::string(1, letter) + ":\\" + below;
  }
  return shown;
}

PosixPath resolvePosixName(std::string_view name) {
  PosixPath result;
  std::string dir;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    const std::string variable =
        std::string("BRINMOSS_DRIVE_") + upperCase(name.substr(0, 1));
    const char* root = std::getenv(variable.c_str());
    struct stat info;
    if (root == nullptr || *root == '\0' || stat(root, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      result.error = HostError::UnknownUnit;  // no such drive
      return result;
    }
    dir = root;
    rest = name.substr(2);
  } else if (!name.empty() && isSeparator(name.front())) {
    dir = "/";
  }

  const std::vector<std::string> parts = split(rest);
  if (!parts.empty()) {
    if (const Device device = dosDevice(parts.back());
        device != Device::DiskFile) {
      result.path = posixDevicePath(device);
      result.device = true;
      return result;
    }
  }
  if (parts.empty()) {
    result.path = dir.empty() ? "." : dir;
    return result;
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string next = join(dir, parts[i]);
    struct stat info;
    if (parts[i] != "." && parts[i] != ".." &&
        lstat(next.c_str(), &info) != 0) {
      if (errno == ENOTDIR) {
        result.error = HostError::PathNotFound;
        return result;
      }
      if (errno == ENOENT) {
        const std::string match = findIgnoringCase(dir, parts[i]);
        if (!match.empty()) {
          next = join(dir, match);
        } else if (!last) {
          result.error = HostError::PathNotFound;
          return result;
        }
      }
    }
    dir = next;
  }
  result.path = dir;
  return result;
}

}  // namespace brinmoss
