// How a file opened for output is written: into a new file beside it that
// takes its place in one step once it is complete and closed, or, where a
// new file would change more than the bytes, in place.
//
// The old file stays whole until the new one replaces it: a full disk, a
// refused write, a failed run or a signal leaves it byte for byte as it
// was, and a reader opening it meets the old file or the new one, never a
// part. A file that does not exist is made the same way: nothing is at its
// path until it is complete. The new file is named after the old one with
// kFreshSuffix and a part of the run's own (Host::createNew), in the same
// directory, and the run holds it while it is open; a leftover of a killed
// run is removed by the next run that writes the file, and only when no
// run holds it.
//
// In place, as a plain overwrite: anything that is no regular file (a
// device, a FIFO), a file with more than one hard link, a file whose owner
// or group the run cannot give a new file, a file with an ACL that grants
// more than its mode, a file in a directory where the run may not create
// one, a file that cannot be replaced where it is (a mount point, another
// file system; on Windows a file another holder has open): there the new
// file, once complete, is copied into it. A symbolic link stays: the file
// it points to is the one replaced. The new file gets the old one's
// permission bits (on Windows its attributes), owner and group. A new
// file that cannot be made for want of room, handles, memory or a working
// medium is no reason to write in place: the run fails and the old file
// stays.
#ifndef BRINMOSS_TEXTIO_BOARD_FILE_H_
#define BRINMOSS_TEXTIO_BOARD_FILE_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

// What the new file's name adds to the old one's, before the run's own part.
inline constexpr std::string_view kFreshSuffix = ".brinmoss-new";

class BoardFile {
 public:
  explicit BoardFile(Host& host) : host_(host) {}
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;

  // After `handle`, open on `path` for output, is locked: whether it is
  // still the file at `path` (another run may have replaced it, or moved
  // it away, while this one waited for the lock). Fails when the host
  // cannot say what either is.
  HostStatus stillAtPath(const std::string& path, Handle handle, bool* same);

  // Decides how the file locked on `handle`, and found by stillAtPath, is
  // written, and gives in `handle` the handle the bytes go to: itself in
  // place, or a new file's. Fails, with nothing made, where the target
  // of a link cannot be found or a new file cannot be made for a reason
  // that writing in place would not mend.
  HostStatus begin(const std::string& path, Handle* handle);
  // For a file that does not exist at `path`: a new file that takes its
  // name at the end, its handle in `handle`.
  HostStatus create(const std::string& path, Handle* handle);
  // Whether a new file takes the file's place at the end.
  bool whole() const { return whole_; }
  // Once the new file is written and closed: it takes the old one's place
  // (or is copied into it where it cannot), and the old one's handle is
  // closed. Nothing in place.
  HostStatus commit();
  // The new file removed, the old one's handle closed; nothing in place.
  void abandon();

 private:
  // Removes what killed runs left of the target's new files, and makes
  // this run's own.
  HostStatus makeNew(const FileFacts* like, Handle* handle);
  // The complete new file copied into the old one from its first byte,
  // cut there, and removed.
  HostStatus copyInPlace();

  Host& host_;
  // What stillAtPath found of the locked file, and at its path.
  FileFacts locked_;
  FileFacts named_;
  bool whole_ = false;
  Handle oldHandle_ = -1;  // -1 for a file that did not exist
  std::string target_;
  std::string fresh_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_BOARD_FILE_H_
