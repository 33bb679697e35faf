// How a file opened for output is written: into a new file beside it that
// takes its place in one step once it is complete and closed, or, where a
// new file would change more than the bytes, in place.
//
// The old file stays whole until the new one replaces it: a full disk, a
// refused write, a failed run or a signal leaves it byte for byte as it
// was, and a reader opening it meets the old file or the new one, never a
// part. The new file is named after the old one with kFreshSuffix, in the
// same directory; it is made exclusively and only while the old file's
// lock is held, and a leftover of a killed run is removed under that lock
// by the next run that writes the file.
//
// In place, as a plain overwrite: anything that is no regular file (a
// device, a FIFO), a file with more than one hard link, a file whose owner
// or group the run cannot give a new file, a file in a directory where the
// run cannot make one, and on Windows a file another holder has open
// without delete sharing. A symbolic link stays: the file it points to is
// the one replaced. The new file gets the old one's permission bits (on
// Windows its attributes), owner and group.
#ifndef BRINMOSS_TEXTIO_BOARD_FILE_H_
#define BRINMOSS_TEXTIO_BOARD_FILE_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

// What the new file's name adds to the old one's.
inline constexpr std::string_view kFreshSuffix = ".brinmoss-new";

class BoardFile {
 public:
  explicit BoardFile(Host& host) : host_(host) {}
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;

  // After `handle`, open on `path` for output, is locked: whether it is
  // still the file at `path` (another run may have replaced it while this
  // one waited for the lock).
  bool stillAtPath(const std::string& path, Handle handle);

  // Decides how the file locked on `*handle`, and found by stillAtPath, is
  // written, and gives the handle the bytes go to: `*handle` itself in
  // place, or a new file's. A new file that cannot be made leaves the
  // write in place, unless the medium is full (DiskFull: the run fails as
  // at any step of writing the file out).
  HostStatus begin(const std::string& path, Handle* handle);
  // Whether a new file takes the old one's place at the end.
  bool whole() const { return oldHandle_ >= 0; }
  // Once the new file is written and closed: it takes the old one's place,
  // and the old one's handle is closed. Nothing in place.
  HostStatus commit();
  // The new file removed, the old one's handle closed; nothing in place.
  void abandon();

 private:
  Host& host_;
  // What stillAtPath found of the locked file, and at its path.
  FileFacts locked_;
  FileFacts named_;
  bool lockedKnown_ = false;
  Handle oldHandle_ = -1;
  std::string target_;
  std::string fresh_;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_BOARD_FILE_H_
