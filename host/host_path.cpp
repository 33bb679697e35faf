/*
 * Splits a path into folder and last name with one backward scan for a separator. The narrow and
 * wide overloads forward to the same templates, so both string types follow one rule, decided by
 * the text and the flavor alone.
 */
#include "host/host_path.h"

namespace brinmoss {

namespace {

template <typename Char>
bool separates(Char c, NameFlavor flavor) {
  return c == Char('/') ||
         (flavor == NameFlavor::Windows && (c == Char('\\') || c == Char(':')));
}

template <typename Char>
std::size_t nameStartIn(std::basic_string_view<Char> path, NameFlavor flavor) {
  for (std::size_t at = path.size(); at > 0; --at) {
    if (separates(path[at - 1], flavor)) return at;
  }
  return 0;
}

template <typename Char>
std::basic_string<Char> folderIn(std::basic_string_view<Char> path,
                                 NameFlavor flavor) {
  const std::size_t at = nameStartIn(path, flavor);
  if (at == 0) return std::basic_string<Char>(1, Char('.'));
  // A separator at or just after the drive's colon must stay: "C:\a" gives at 3 and keeps "C:\",
  // since "C:" would mean the drive's current folder. "C:\BBS\a" gives at 7 and is cut to 6
  // characters.
  const bool drive =
      flavor == NameFlavor::Windows &&
      (path[at - 1] == Char(':') || (at >= 2 && path[at - 2] == Char(':')));
  return std::basic_string<Char>(
      path.substr(0, at == 1 || drive ? at : at - 1));
}

}  // namespace

std::size_t nameStart(std::string_view path, NameFlavor flavor) {
  return nameStartIn(path, flavor);
}

std::size_t nameStart(std::wstring_view path, NameFlavor flavor) {
  return nameStartIn(path, flavor);
}

std::string folderOf(std::string_view path, NameFlavor flavor) {
  return folderIn(path, flavor);
}

std::wstring folderOf(std::wstring_view path, NameFlavor flavor) {
  return folderIn(path, flavor);
}

}  // namespace brinmoss
