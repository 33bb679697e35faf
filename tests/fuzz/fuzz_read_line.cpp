// The line reader on arbitrary bytes, checked against a plain model of the
// line rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/hosts/mem_host.h"
#include "textio/run.h"

namespace {

// The lines of a disk file: CR (with an LF right after it) ends a line, LF
// runs and one CR straight after them are kept, 0 is dropped, 26 ends it.
std::vector<std::string> modelLines(const std::string& bytes, bool* tooLong) {
  std::vector<std::string> lines;
  std::string data = bytes.substr(0, bytes.find('\x1a'));
  std::size_t i = 0;
  *tooLong = false;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        line.push_back(c);
        while (i < data.size() && data[i] == '\n') line.push_back(data[i++]);
        if (i < data.size() && data[i] == '\r') line.push_back(data[i++]);
        continue;
      }
      if (c != '\0') line.push_back(c);
    }
    if (line.size() > 32766) {
      *tooLong = true;
      return lines;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool tooLong = false;
  const std::vector<std::string> expected = modelLines(bytes, &tooLong);

  brinmoss::MemHost host;
  host.addFile("/work/in", bytes);
  brinmoss::Run run(host);
  std::vector<std::string> got;
  int status = -1;
  try {
    run.channel.openInput("in");
    while (!run.channel.atEnd())
      got.emplace_back(run.channel.readLine().bytes());
    run.channel.close();
  } catch (const brinmoss::Failure& failed) {
    status = failed.code;
    run.channel.closeAll();
  }
  if (tooLong ? status != 5 : status != -1) std::abort();
  if (got != expected) std::abort();
  if (host.openHandles() != 0 && status == -1) std::abort();
  return 0;
}
