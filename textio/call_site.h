// Where in the program's own code a failing operation was called from.
#ifndef BRINMOSS_TEXTIO_CALL_SITE_H_
#define BRINMOSS_TEXTIO_CALL_SITE_H_

#include <string>
#include <string_view>

namespace brinmoss {

struct CallSite {
  const char* file = "";
  unsigned line = 0;  // 0: no site
  // Which pass of a shared writer made the call (each board is written by
  // the same code): the same line in another copy is another call site.
  unsigned copy = 0;
  // Which item of a line printed by one call (printLine): each is a call
  // site of its own.
  unsigned item = 0;

  // As a default argument, `here()` names the caller's file and line.
  static constexpr CallSite here(unsigned copy = 0,
                                 const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return CallSite{file, line, copy, 0};
  }
  constexpr bool known() const { return line != 0; }
};

// "SSSS:OOOO": the code unit (from the file's name, without its directory)
// and the offset (from the line, the copy and the item). The same source
// always gives the same address; different sites give different ones. In
// a buffer of its own, for a report that may be written when no memory is
// left.
struct AddressText {
  char bytes[10];
  std::string_view view() const { return {bytes, 9}; }
};
AddressText callSiteAddressText(const CallSite& site);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CALL_SITE_H_
