// The POSIX file system as the name rules ask about it.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/posix/host-posix.h"

extern char** environ;

namespace brinmoss {

std::vector<std::pair<std::string, std::string>> PosixHost::variables(
    std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size() ||
        text.substr(0, prefix.size()) != prefix)
      continue;
    found.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return found;
}

// A path's buffer is the run's memory, not its stack, which a run keeps
// small (a sysop's `ulimit -s`): none for it is "Out of memory".
std::optional<std::string> PosixHost::realDirectory(const std::string& path) {
  std::string resolved(PATH_MAX, '\0');
  struct stat info;
  if (realpath(path.c_str(), resolved.data()) == nullptr ||
      stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  resolved.resize(std::strlen(resolved.c_str()));
  return resolved;
}

std::optional<std::string> PosixHost::workingDirectory() {
  std::string cwd(PATH_MAX, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return std::nullopt;
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

PathKind PosixHost::kindOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    // A link counts as what it reaches; one that reaches nothing is no
    // directory.
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0)
      return PathKind::Other;
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
  }
  if (errno == ENOENT) return PathKind::Missing;
  if (errno == ENOTDIR) return PathKind::NotADirectory;
  return PathKind::Other;  // the open tells why
}

std::vector<std::string> PosixHost::entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  // The C library's memory is the run's: none for the stream is "Out of
  // memory", not a directory without entries.
  if (stream == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream))
    names.emplace_back(entry->d_name);
  closedir(stream);
  return names;
}

}  // namespace brinmoss
