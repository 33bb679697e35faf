#include "textio/board_file.h"

#include <new>

namespace brinmoss {

namespace {

// The directory part of a host path: "." for a bare name.
std::string directoryOf(const std::string& path, NameFlavor flavor) {
  const std::size_t cut =
      path.find_last_of(flavor == NameFlavor::Windows ? std::string_view("\\/:")
                                                      : std::string_view("/"));
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  // "C:\" and "C:" keep their separator.
  if (flavor == NameFlavor::Windows &&
      (path[cut] == ':' || path[cut - 1] == ':'))
    return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

}  // namespace

bool BoardFile::othersMayChange(const std::string& path) {
  FileFacts facts;
  if (!host_.pathFacts(path, &facts).ok()) return false;
  // Its owner may change its mode; a group or everyone with write access
  // may write it, unless the group is the administrator's own.
  return facts.owner != 0 || ((facts.mode & 020) != 0 && facts.group != 0) ||
         (facts.mode & 002) != 0;
}

HostStatus BoardFile::checkTree(const std::string& path) {
  if (!host_.runByAdministrator()) return {};
  const NameFlavor flavor = host_.nameFlavor();
  if (!guarded_.empty()) {
    const std::string file(guarded_);
    if (othersMayChange(file) || othersMayChange(directoryOf(file, flavor)))
      return HostError::AccessDenied;
  }
  // A symbolic link's own folder, and the folder of the file it names,
  // where the new file is made.
  const std::string target = host_.linkTarget(path);
  return othersMayChange(directoryOf(path, flavor)) ||
                 (target != path &&
                  othersMayChange(directoryOf(target, flavor)))
             ? HostError::AccessDenied
             : HostError::None;
}

bool BoardFile::stillAtPath(const std::string& path, Handle handle) {
  lockedKnown_ = host_.fileFacts(handle, &locked_).ok();
  // Unknown either way: the locked file is the one written, as before.
  if (!lockedKnown_ || !host_.pathFacts(path, &named_).ok()) {
    named_ = FileFacts{};
    return true;
  }
  return locked_.sameFile(named_);
}

HostStatus BoardFile::begin(const std::string& path, Handle* handle) {
  oldHandle_ = -1;
  const FileFacts facts = locked_;
  if (!lockedKnown_ || !facts.regular || facts.links != 1 || !facts.ownerKept ||
      named_.heldOpen) {
    return {};  // in place
  }
  target_ = host_.linkTarget(path);
  fresh_ = target_ + std::string(kFreshSuffix);
  // A leftover of a run that was killed; the lock held makes it no other
  // run's.
  host_.removeFile(fresh_);
  Handle created = -1;
  // A directory where no new file can be made: in place.
  if (HostStatus status = host_.createNew(fresh_, facts, &created);
      !status.ok()) {
    if (status == HostError::DiskFull) return status;
    return {};
  }
  oldHandle_ = *handle;
  *handle = created;
  return {};
}

HostStatus BoardFile::commit() {
  if (oldHandle_ < 0) return {};
  if (HostStatus status = host_.replaceFile(fresh_, target_); !status.ok()) {
    abandon();
    return status;
  }
  host_.close(oldHandle_);
  oldHandle_ = -1;
  return {};
}

void BoardFile::abandon() {
  if (oldHandle_ < 0) return;
  // Removed under the lock, or left for the next run to remove when the
  // host has no memory for the call.
  try {
    host_.removeFile(fresh_);
  } catch (const std::bad_alloc&) {
  }
  host_.close(oldHandle_);
  oldHandle_ = -1;
}

}  // namespace brinmoss
