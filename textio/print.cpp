#include "textio/print.h"

#include "textio/run.h"

namespace brinmoss {

void consoleFlush(Run& run) {
  if (run.console.pending.empty()) return;
  run.host.writeConsole(run.console.pending);
  run.console.pending.clear();
}

void consoleWriteRaw(Run& run, std::string_view bytes) {
  ConsoleState& console = run.console;
  for (char c : bytes) {
    console.pending.push_back(c);
    if (c == '\r' || c == '\n') {
      console.outputColumn = 0;
    } else {
      ++console.outputColumn;
    }
  }
  if (!bytes.empty() && bytes.back() == '\n') consoleFlush(run);
}

void consoleWrite(Run& run, std::string_view bytes) {
  ConsoleState& console = run.console;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      console.pending += "\r\n";
      console.outputColumn = 0;
    } else {
      console.pending.push_back(c);
      ++console.outputColumn;
    }
  }
  if (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) {
    consoleFlush(run);
  }
}

namespace {

// The two targets differ only in where bytes go, their column and width.
struct Target {
  Run& run;
  OutputTarget which;

  int column() const {
    return which == OutputTarget::Console ? run.console.outputColumn
                                          : run.channel.outputColumn;
  }
  int width() const {
    return which == OutputTarget::Console ? kConsoleWidth
                                          : run.channel.lineWidth;
  }
  void write(std::string_view bytes) const {
    if (which == OutputTarget::Console) {
      consoleWrite(run, bytes);
    } else {
      run.channel.writeBytes(bytes);
    }
  }
  void lineEnd() const {
    if (which == OutputTarget::Console) {
      consoleWriteRaw(run, "\r\n");
    } else {
      write(run.channel.lineEnd());
    }
  }
};

}  // namespace

void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site) {
  enterCall(run, site);
  const Target out{run, target};
  const std::string_view bytes = item.bytes();
  const int width = out.width();
  const bool limited = width != kUnlimitedWidth;

  if (limited && out.column() != 0 &&
      out.column() + static_cast<long>(bytes.size()) > width) {
    out.lineEnd();
  }
  out.write(bytes);

  switch (end) {
    case ItemEnd::Join:
      break;
    case ItemEnd::Zone: {
      const int column = out.column();
      const int spaces = kZoneWidth - column % kZoneWidth;
      if (!limited || column + spaces + kZoneWidth <= width) {
        out.write(std::string(static_cast<std::size_t>(spaces), ' '));
      } else if (column != 0) {
        out.lineEnd();
      }
      break;
    }
    case ItemEnd::Line:
      out.lineEnd();
      break;
  }
}

void clearScreen(Run& run) {
  if (!run.outputIsConsole) return;
  consoleFlush(run);
  run.host.clearScreen();
  run.console.outputColumn = 0;
}

}  // namespace brinmoss
