#include <dirent.h>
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
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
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

// The DOS device that a last component names, or "".
std::string dosDeviceOf(std::string_view component) {
  const std::string base = upperCase(component.substr(0, component.find('.')));
  static const char* const kDevices[] = {"NUL",  "CON",  "PRN",  "AUX",
                                         "COM1", "COM2", "COM3", "COM4",
                                         "LPT1", "LPT2", "LPT3"};
  for (const char* device : kDevices) {
    if (base == device) return base;
  }
  return "";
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

std::string posixDevicePath(std::string_view dosName) {
  const std::string name = upperCase(dosName);
  const std::string variable = "BRINMOSS_DEVICE_" + name;
  if (const char* path = std::getenv(variable.c_str()); path && *path) {
    return path;
  }
  if (name == "NUL") return "/dev/null";
  if (name == "CON" || name == "KYBD") return "/dev/tty";
  if (name == "PRN") return posixDevicePath("LPT1");
  if (name == "AUX") return posixDevicePath("COM1");
  if (name.size() == 4 && name.compare(0, 3, "LPT") == 0) {
    return "/dev/lp" + std::to_string(name[3] - '1');
  }
  if (name.size() == 4 && name.compare(0, 3, "COM") == 0) {
    return "/dev/ttyS" + std::to_string(name[3] - '1');
  }
  return "/dev/null";
}

PosixPath resolvePosixName(std::string_view name) {
  PosixPath result;
  std::string dir;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    const std::string variable =
        std::string("BRINMOSS_DRIVE_") + upperCase(name.substr(0, 1));
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') {
      result.error = HostError::UnknownUnit;
      return result;
    }
    dir = root;
    rest = name.substr(2);
  } else if (!name.empty() && isSeparator(name.front())) {
    dir = "/";
  }

  const std::vector<std::string> parts = split(rest);
  if (!parts.empty()) {
    const std::string device = dosDeviceOf(parts.back());
    if (!device.empty()) {
      result.path = posixDevicePath(device);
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
