#include "textio/board_file.h"

#include <array>
#include <new>

namespace brinmoss {

HostStatus BoardFile::stillAtPath(const std::string& path, Handle handle,
                                  bool* same) {
  if (HostStatus status = host_.fileFacts(handle, &locked_); !status.ok())
    return status;
  HostStatus named = host_.pathFacts(path, &named_);
  // Moved away: what is at the path now, or nothing, is the board.
  if (named == HostError::FileNotFound || named == HostError::PathNotFound) {
    *same = false;
    return {};
  }
  if (!named.ok()) return named;
  *same = locked_.sameFile(named_);
  return {};
}

HostStatus BoardFile::begin(const std::string& path, Handle* handle) {
  whole_ = false;
  oldHandle_ = -1;
  const FileFacts facts = locked_;
  if (!facts.regular || facts.links != 1 || !facts.ownerKept ||
      facts.extendedAccess || named_.heldOpen) {
    return {};  // in place
  }
  if (HostStatus status = host_.linkTarget(path, &target_); !status.ok())
    return status;
  Handle created = -1;
  if (HostStatus status = makeNew(&facts, &created); !status.ok()) {
    // What a new file cannot do: be made in a folder where the run may not
    // create, or be given the owner: in place.
    if (status == HostError::AccessDenied ||
        status == HostError::WriteProtected || status == HostError::Refused)
      return {};
    return status;
  }
  oldHandle_ = *handle;
  *handle = created;
  whole_ = true;
  return {};
}

HostStatus BoardFile::create(const std::string& path, Handle* handle) {
  whole_ = false;
  oldHandle_ = -1;
  if (HostStatus status = host_.linkTarget(path, &target_); !status.ok())
    return status;
  if (HostStatus status = makeNew(nullptr, handle); !status.ok()) return status;
  whole_ = true;
  return {};
}

HostStatus BoardFile::makeNew(const FileFacts* like, Handle* handle) {
  const std::string stem = target_ + std::string(kFreshSuffix);
  // The new files of runs that were killed; one that a run holds is that
  // run's, which is still writing it.
  host_.removeLeftovers(stem);
  return host_.createNew(stem, like, handle, &fresh_);
}

HostStatus BoardFile::copyInPlace() {
  Handle in = -1;
  HostStatus status = host_.openRead(fresh_, &in);
  std::array<std::uint8_t, 4096> block{};
  while (status.ok()) {
    std::size_t got = 0;
    status = host_.read(in, block.data(), block.size(), &got);
    if (!status.ok() || got == 0) break;
    for (std::size_t done = 0; status.ok() && done < got;) {
      std::size_t taken = 0;
      status = host_.write(oldHandle_, block.data() + done, got - done, &taken);
      // A write that takes nothing: the medium is full.
      if (status.ok() && taken == 0)
        status = HostStatus(HostError::DiskFull, HostAction::Write, target_,
                            "the medium took no more bytes");
      done += taken;
    }
  }
  if (status.ok()) status = host_.truncateHere(oldHandle_);
  if (in >= 0) host_.close(in);
  return status;
}

HostStatus BoardFile::commit() {
  if (!whole_) return {};
  HostStatus status = host_.replaceFile(fresh_, target_);
  if (status == HostError::NotReplaceable && oldHandle_ >= 0) {
    status = copyInPlace();
    abandon();
    return status;
  }
  if (!status.ok()) {
    abandon();
    return status;
  }
  if (oldHandle_ >= 0) host_.close(oldHandle_);
  oldHandle_ = -1;
  whole_ = false;
  return {};
}

void BoardFile::abandon() {
  if (!whole_) return;
  whole_ = false;
  // Removed, or left for the next run to remove when the host has no
  // memory for the call.
  try {
    host_.removeNew(fresh_);
  } catch (const std::bad_alloc&) {
  }
  if (oldHandle_ >= 0) host_.close(oldHandle_);
  oldHandle_ = -1;
}

}  // namespace brinmoss
