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

namespace {

// A console line that fits the 80 columns and holds no line break, in one
// pass: what printItem gives item by item. False, with nothing written,
// for any other line.
bool printWholeConsoleLine(Console& console,
                           std::initializer_list<LineItem> items) {
  std::size_t total = 0;
  for (const LineItem& i : items) {
    if (!i.present) continue;
    if (i.item.breaksLine()) return false;
    total += i.item.bytes().size();
  }
  if (console.column() + static_cast<long>(total) > Console::kWidth)
    return false;
  for (const LineItem& i : items) {
    if (i.present) console.append(i.item.bytes());
  }
  console.lineEnd();
  return true;
}

}  // namespace

void printLine(Run& run, OutputTarget target,
               std::initializer_list<LineItem> items, ItemEnd end,
               const CallSite& lineSite) {
  if (end == ItemEnd::Line) {
    if (target == OutputTarget::Console
            ? printWholeConsoleLine(run.console, items)
            : run.channel.writeLine(items.begin(), items.end(), lineSite)) {
      return;
    }
  }
  CallSite site = lineSite;
  const LineItem* last = nullptr;
  for (const LineItem& i : items) {
    if (i.present) last = &i;
  }
  unsigned index = 0;
  for (const LineItem& i : items) {
    site.item = index++;
    if (i.present)
      printItem(run, target, i.item, &i == last ? end : ItemEnd::Join, site);
  }
}

void clearScreen(Run& run) { run.console.clearScreen(run.outputIsConsole); }

}  // namespace brinmoss
