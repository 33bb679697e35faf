// A whole run on the in-memory host with an arbitrary configuration and
// roster. The input is split at its first byte 0xFF: configuration, then
// roster. Checks what every run promises: a completed run ends with its
// farewell; a failed one with its report and the failure's number as its
// status; no handle stays open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/run_sequence.h"
#include "tests/hosts/mem_host.h"
#include "textio/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\xff');
  brinmoss::MemHost host;
  host.addFile("/work/Brinmoss.CFG", input.substr(0, split));
  host.addFile("/work/roster", split == std::string::npos
                                   ? std::string()
                                   : input.substr(split + 1));
  host.addFile("/work/old", "old");
  host.addDirectory("/work/dir");
  const int status = brinmoss::runBrinmoss(host);
  if (host.openHandles() != 0) std::abort();
  const std::string& console = host.console;
  if (status == 0) {
    const std::string farewell = " \r\nThat's All Folks!\r\n";
    if (console.size() < farewell.size() ||
        console.compare(console.size() - farewell.size(), farewell.size(),
                        farewell) != 0) {
      std::abort();
    }
  } else {
    const std::string tail = "\r\n" +
                             std::string(brinmoss::failureText(
                                 static_cast<brinmoss::FailureCode>(status))) +
                             " in module BRINMOSS at address ";
    const auto at = console.rfind(tail);
    if (at == std::string::npos || console.size() != at + tail.size() + 9 + 2)
      std::abort();
  }
  return 0;
}
