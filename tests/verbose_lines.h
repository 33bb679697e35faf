// For tests of --verbose: the lines a verbose run writes.
#ifndef BRINMOSS_TESTS_VERBOSE_LINES_H_
#define BRINMOSS_TESTS_VERBOSE_LINES_H_

#include <cstdio>
#include <string>
#include <utility>

#include "app/verbose_host.h"

namespace brinmoss::test {

// The lines a verbose run on `host` writes (it never waits for a key), and
// its status.
inline std::string verboseLines(Host& host, int* status,
                                VerboseSettings settings = {}) {
  std::FILE* out = std::tmpfile();
  *status = runVerbose(host, out, {.noWait = true}, std::move(settings));
  std::rewind(out);
  std::string lines;
  for (int c; (c = std::fgetc(out)) != EOF;)
    lines.push_back(static_cast<char>(c));
  std::fclose(out);
  return lines;
}

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_VERBOSE_LINES_H_
