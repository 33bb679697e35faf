#include "textio/board_file.h"

#include <new>

namespace brinmoss {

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
