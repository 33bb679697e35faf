// The parts of a host path: where its last name begins and the folder
// that holds it. One rule for every layer and both hosts: on POSIX '/'
// separates names; on Windows '\', '/' and the ':' after a drive letter.
#ifndef BRINMOSS_HOST_HOST_PATH_H_
#define BRINMOSS_HOST_HOST_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

// Where the last name of `path` begins: just after its last separator,
// 0 when it has none.
std::size_t nameStart(std::string_view path, NameFlavor flavor);
std::size_t nameStart(std::wstring_view path, NameFlavor flavor);

// The folder that holds what `path` names, as a path of its own: "." for
// a bare name; a root keeps its separator ("/", "\", "C:\"), as does a
// drive's current folder ("C:").
std::string folderOf(std::string_view path, NameFlavor flavor);
std::wstring folderOf(std::wstring_view path, NameFlavor flavor);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_HOST_PATH_H_
