#include "textio/print.h"

namespace brinmoss {

namespace {

constexpr char kSpaces[] = "              ";
static_assert(sizeof kSpaces == kZoneWidth + 1);

// The two targets differ only in where bytes go, their column and width.
struct Target {
  Run& run;
  OutputTarget which;
  CallSite site;

  bool onConsole() const { return which == OutputTarget::Console; }
  int column() const {
    return onConsole() ? run.console.column() : run.channel.column();
  }
  int width() const {
    return onConsole() ? Console::kWidth : run.channel.lineWidth();
  }
  void write(std::string_view bytes) const {
    if (onConsole()) {
      run.console.write(bytes);
    } else {
      run.channel.write(bytes, site);
    }
  }
  void lineEnd() const {
    if (onConsole()) {
      run.console.lineEnd();
    } else {
      run.channel.write(run.channel.lineEnd(), site);
    }
  }
};

}  // namespace

void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site) {
  const Target out{run, target, site};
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
        out.write(std::string_view(kSpaces, static_cast<std::size_t>(spaces)));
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

void clearScreen(Run& run) { run.console.clearScreen(run.outputIsConsole); }

}  // namespace brinmoss
