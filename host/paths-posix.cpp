// What the name rules ask of a POSIX file system.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/host-posix.h"

namespace brinmoss {

NameFlavor PosixFileSystem::flavor() const { return NameFlavor::Posix; }

std::optional<std::string> PosixFileSystem::variable(const std::string& name) {
  return environmentVariable(name);
}

std::optional<std::string> PosixFileSystem::realDirectory(
    const std::string& path) {
  char resolved[PATH_MAX];
  struct stat info;
  if (realpath(path.c_str(), resolved) == nullptr ||
      stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return std::string(resolved);
}

std::optional<std::string> PosixFileSystem::workingDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

PathKind PosixFileSystem::kindOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return PathKind::Present;
  if (errno == ENOENT) return PathKind::Missing;
  if (errno == ENOTDIR) return PathKind::NotADirectory;
  return PathKind::Present;  // the open tells why
}

std::vector<std::string> PosixFileSystem::entries(const std::string& dir) {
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

std::optional<std::string> PosixFileSystem::driveDirectory(char) {
  return std::nullopt;  // no drives but the mapped ones
}

}  // namespace brinmoss
