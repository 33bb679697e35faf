// A whole run on the in-memory host with an arbitrary configuration and
// roster. The input is split at its first byte 0xFF: configuration, then
// roster. Checks what every run promises: a completed run ends with its
// farewell; a failed one with its report and the failure's number as its
// status; no handle stays open. Each run also writes the web page and the
// data: after a completed run the data holds no control byte but its own
// line ends and is valid UTF-8, and the page's block holds no tag but its
// spans.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/run_sequence.h"
#include "tests/hosts/mem_host.h"
#include "textio/failure.h"

namespace {

// UTF-8 with no control byte but LF.
bool validData(const std::string& data) {
  for (std::size_t at = 0; at < data.size();) {
    const auto lead = static_cast<unsigned char>(data[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                                             : 0;
    if (length == 0 || (lead < 0x20 && lead != '\n') || lead == 0x7F ||
        at + length > data.size())
      return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(data[at + k]) & 0xC0) != 0x80)
        return false;
    at += length;
  }
  return true;
}

// The page's block holds no tag but spans of the page's classes: every
// "<" in it begins one, and ">" stands only at their ends.
bool onlySpans(const std::string& page) {
  const std::size_t from = page.find("<pre>\n");
  const std::size_t to = page.find("</pre>");
  if (from == std::string::npos || to == std::string::npos) return false;
  static const std::regex kOwn(R"(</span>|<span class="(c\d+|g\d)( g\d)?">)");
  const std::string block = page.substr(from + 6, to - from - 6);
  std::size_t tags = 0;
  for (std::size_t at = block.find('<'); at != std::string::npos;
       at = block.find('<', at + 1)) {
    const std::size_t end = block.find('>', at);
    if (end == std::string::npos ||
        !std::regex_match(block.substr(at, end - at + 1), kOwn))
      return false;
    ++tags;
  }
  return static_cast<std::size_t>(
             std::count(block.begin(), block.end(), '>')) == tags;
}

}  // namespace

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
  brinmoss::RunOptions options;
  options.webPagePath = "/work/page.html";
  options.rankingDataPath = "/work/data.json";
  const int status = brinmoss::runBrinmoss(host, options);
  if (host.openHandles() != 0) std::abort();
  const std::string& console = host.console;
  if (status == 0) {
    if (!validData(host.file("/work/data.json")) ||
        !onlySpans(host.file("/work/page.html")))
      std::abort();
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
