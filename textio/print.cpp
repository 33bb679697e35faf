#include "textio/print.h"

namespace brinmoss {

namespace {

// The spaces that end a zone, in an array longer than any zone's spaces:
// every branch of a short copy from it stays inside.
constexpr char kSpaces[] = "                                ";
static_assert(sizeof kSpaces > 2 * zoneWidth);

// The targets differ only in where bytes go, their column and width. A
// width known when the program is built makes its fit test fold away.
struct ConsoleTarget {
  Console::LineWriter writer;

  int outputColumn() const { return writer.outputColumn(); }
  static constexpr int width() { return consoleWidth; }
  void write(const PrintItem& item, unsigned /*index*/) {
    if (item.knownWithoutLineBreak()) {
      writer.writeWithoutLineBreak(item.bytes());
    } else {
      writer.write(item.bytes());
    }
  }
  void write(std::string_view bytes, unsigned /*index*/) {
    writer.write(bytes);
  }
  void lineEnd(unsigned /*index*/) { writer.lineEnd(); }
  void finish() { writer.done(); }
};

// A channel that buffers its output and has no width: a disk file. The
// item index joins the call site only when a write-out is made.
struct BufferTarget {
  TextChannel::BufferedWriter writer;
  const CallSite& site;
  std::string_view lineEndBytes;

  int outputColumn() {
    writer.done();
    return writer.channel().outputColumn();
  }
  static constexpr int width() { return kUnlimitedWidth; }
  void write(const PrintItem& item, unsigned index) {
    write(item.bytes(), index);
  }
  void write(std::string_view bytes, unsigned index) {
    writer.write(bytes, site, index);
  }
  void lineEnd(unsigned index) { write(lineEndBytes, index); }
  void finish() { writer.done(); }
};

// Any other channel.
struct ChannelTarget {
  TextChannel& channel;
  CallSite site;

  int outputColumn() const { return channel.outputColumn(); }
  int width() const { return channel.lineWidth(); }
  void write(const PrintItem& item, unsigned index) {
    write(item.bytes(), index);
  }
  void write(std::string_view bytes, unsigned index) {
    site.item = index;
    channel.write(bytes, site);
  }
  void lineEnd(unsigned index) { write(channel.lineEnd(), index); }
  static void finish() {}
};

template <typename Target>
void print(Target out, std::span<const PrintItem> items, ItemEnd end) {
  const int width = out.width();
  const bool limited = width != kUnlimitedWidth;
  unsigned index = 0;
  unsigned last = 0;  // the last present item, which the end follows
  for (const PrintItem& item : items) {
    if (item.present()) {
      last = index;
      if (limited && out.outputColumn() != 0 &&
          out.outputColumn() + static_cast<long>(item.bytes().size()) > width) {
        out.lineEnd(index);
      }
      out.write(item, index);
    }
    ++index;
  }

  switch (end) {
    case ItemEnd::Join:
      break;
    case ItemEnd::Zone: {
      const int column = out.outputColumn();
      const int spaces = zoneWidth - column % zoneWidth;
      if (!limited || column + spaces + zoneWidth <= width) {
        out.write(std::string_view(kSpaces, static_cast<std::size_t>(spaces)),
                  last);
      } else if (column != 0) {
        out.lineEnd(last);
      }
      break;
    }
    case ItemEnd::Line:
      out.lineEnd(last);
      break;
  }
  out.finish();
}

}  // namespace

void printLine(Run& run, OutputTarget target, std::span<const PrintItem> items,
               ItemEnd end, const CallSite& site) {
  if (target == OutputTarget::Console) {
    print(ConsoleTarget{Console::LineWriter(run.console)}, items, end);
  } else if (run.channel.buffersOutput() &&
             run.channel.lineWidth() == kUnlimitedWidth) {
    // Only a failure, which ends the line, can change either.
    print(BufferTarget{TextChannel::BufferedWriter(run.channel), site,
                       run.channel.lineEnd()},
          items, end);
  } else {
    print(ChannelTarget{run.channel, site}, items, end);
  }
}

void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site) {
  printLine(run, target, {item}, end, site);
}

void clearScreen(Run& run) { run.console.clearScreen(run.outputIsConsole); }

}  // namespace brinmoss
