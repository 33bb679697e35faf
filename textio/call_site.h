// Where in the program's own code a failing operation was called from.
#ifndef BRINMOSS_TEXTIO_CALL_SITE_H_
#define BRINMOSS_TEXTIO_CALL_SITE_H_

namespace brinmoss {

struct CallSite {
  const char* file = "";
  unsigned line = 0;

  // As a default argument, `here()` names the caller's file and line.
  static constexpr CallSite here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return CallSite{file, line};
  }
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CALL_SITE_H_
