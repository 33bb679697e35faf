// For tests of --verbose: the lines a verbose run writes.
#ifndef BRINMOSS_TESTS_VERBOSE_LINES_H_
#define BRINMOSS_TESTS_VERBOSE_LINES_H_

#include <cstdio>
#include <string>
#include <utility>

#include "app/verbose_host.h"

namespace brinmoss::test {

// What `write` writes on a stream of its own, and the status it returns.
template <typename Write>
std::string linesOf(Write write, int* status) {
  std::FILE* out = std::tmpfile();
  *status = write(out);
  std::rewind(out);
  std::string lines;
  for (int c; (c = std::fgetc(out)) != EOF;)
    lines.push_back(static_cast<char>(c));
  std::fclose(out);
  return lines;
}

// The lines a verbose run on `host` writes (it never waits for a key), and
// its status.
inline std::string verboseLines(Host& host, int* status,
                                VerboseSettings settings = {}) {
  return linesOf(
      [&](std::FILE* out) {
        return runVerbose(host, out, {.noWait = true}, std::move(settings));
      },
      status);
}

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_VERBOSE_LINES_H_
