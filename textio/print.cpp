#include "textio/print.h"

#include <cstring>
#include <stdexcept>

#include "textio/byte_scan.h"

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
  // Bytes of one or more items that hold no CR and no LF and fit the
  // columns left: the rule would write them unbroken, as they are.
  bool takesWhole(std::size_t size, bool withoutLineBreak) const {
    return withoutLineBreak &&
           writer.outputColumn() + static_cast<long>(size) <= width();
  }
  void put(std::string_view bytes) { writer.writeWithoutLineBreak(bytes); }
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
  // Bytes that fit the buffer: no write-out falls inside them.
  bool takesWhole(std::size_t size, bool /*withoutLineBreak*/) const {
    return writer.room(size);
  }
  void put(std::string_view bytes) { writer.put(bytes); }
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
  // Every byte can fail on its own: item by item.
  static bool takesWhole(std::size_t /*size*/, bool /*unused*/) {
    return false;
  }
  static void put(std::string_view /*bytes*/) {}
  void lineEnd(unsigned index) { write(channel.lineEnd(), index); }
  static void finish() {}
};

// Items [first, last] of a line by the rule of every item: an absent
// item is skipped, one that does not fit the width starts a new line.
// `last` becomes the last present item.
template <typename Target>
[[gnu::noinline]] void printItems(Target& out, std::span<const PrintItem> items,
                                  unsigned first, unsigned lastItem,
                                  unsigned& last) {
  const int width = out.width();
  const bool limited = width != kUnlimitedWidth;
  for (unsigned index = first; index <= lastItem; ++index) {
    const PrintItem& item = items[index];
    if (!item.present()) continue;
    last = index;
    if (limited && out.outputColumn() != 0 &&
        out.outputColumn() + static_cast<long>(item.bytes().size()) > width) {
      out.lineEnd(index);
    }
    out.write(item, index);
  }
}

// The bytes of items [first, last], all present: at once when the target
// takes them whole, else item by item.
template <typename Target>
[[gnu::always_inline]] inline void printPiece(Target& out,
                                              std::string_view bytes,
                                              bool withoutLineBreak,
                                              std::span<const PrintItem> items,
                                              unsigned first, unsigned lastItem,
                                              unsigned& last) {
  if (out.takesWhole(bytes.size(), withoutLineBreak)) [[likely]] {
    out.put(bytes);
    last = lastItem;
  } else {
    printItems(out, items, first, lastItem, last);
  }
}

// What the end of a line adds after its last present item.
template <typename Target>
[[gnu::always_inline]] inline void printEnd(Target& out, ItemEnd end,
                                            unsigned last) {
  switch (end) {
    case ItemEnd::Join:
      break;
    case ItemEnd::Zone: {
      const int width = out.width();
      const bool limited = width != kUnlimitedWidth;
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

// A line whose every item is a piece of its own.
template <typename Target>
void print(Target out, std::span<const PrintItem> items, ItemEnd end) {
  unsigned last = 0;  // the last present item, which the end follows
  for (unsigned index = 0; index < items.size(); ++index) {
    const PrintItem& item = items[index];
    if (item.present()) {
      printPiece(out, item.bytes(), item.knownWithoutLineBreak(), items, index,
                 index, last);
    }
  }
  printEnd(out, end, last);
}

// The target of `target` for a line printed with `site`.
template <typename Print>
void withTarget(Run& run, OutputTarget target, const CallSite& site,
                const Print& print) {
  if (target == OutputTarget::Console) {
    print(ConsoleTarget{Console::LineWriter(run.console)});
  } else if (run.channel.buffersOutput() &&
             run.channel.lineWidth() == kUnlimitedWidth) {
    // Only a failure, which ends the line, can change either.
    print(BufferTarget{TextChannel::BufferedWriter(run.channel), site,
                       run.channel.lineEnd()});
  } else {
    print(ChannelTarget{run.channel, site});
  }
}

}  // namespace

void printLine(Run& run, OutputTarget target, std::span<const PrintItem> items,
               ItemEnd end, const CallSite& site) {
  withTarget(run, target, site, [&](auto out) { print(out, items, end); });
}

PrintRow::PrintRow(std::initializer_list<PrintItem> items,
                   std::initializer_list<unsigned> slots, ItemEnd end,
                   const CallSite& site)
    : end_(end), site_(site) {
  if (items.size() > kMaxItems) throw std::length_error("too many items");
  for (const PrintItem& item : items) items_[count_++] = item;
  slotPiece_.fill(static_cast<std::uint8_t>(kMaxItems));
  std::size_t joined = 0;
  const auto isSlot = [&slots](unsigned index) {
    for (const unsigned slot : slots)
      if (slot == index) return true;
    return false;
  };
  for (unsigned index = 0; index < count_; ++index) {
    const PrintItem& item = items_[index];
    const auto at = static_cast<std::uint8_t>(index);
    if (isSlot(index)) {
      slotPiece_[index] = pieceCount_;
      pieces_[pieceCount_++] = {
          nullptr, 0, at, at, true, PrintItem::Kind::WithoutLineBreak};
      set(index, item);
      continue;
    }
    if (!item.present()) continue;
    const std::string_view bytes = item.bytes();
    const PrintItem::Kind kind = Console::holdsLineBreak(bytes)
                                     ? PrintItem::Kind::WithLineBreak
                                     : PrintItem::Kind::WithoutLineBreak;
    Piece* open = pieceCount_ == 0 ? nullptr : &pieces_[pieceCount_ - 1u];
    if (open != nullptr && !open->slot &&
        open->data + open->size == joined_.data() + joined &&
        joined + bytes.size() <= joined_.size()) {
      // Joined to the constant before it.
      std::memcpy(joined_.data() + joined, bytes.data(), bytes.size());
      joined += bytes.size();
      size_ += static_cast<std::uint32_t>(bytes.size());
      open->size += static_cast<std::uint32_t>(bytes.size());
      open->last = at;
      if (kind == PrintItem::Kind::WithLineBreak) open->kind = kind;
    } else if (joined + bytes.size() <= joined_.size()) {
      std::memcpy(joined_.data() + joined, bytes.data(), bytes.size());
      size_ += static_cast<std::uint32_t>(bytes.size());
      pieces_[pieceCount_++] = {joined_.data() + joined,
                                static_cast<std::uint32_t>(bytes.size()),
                                at,
                                at,
                                false,
                                kind};
      joined += bytes.size();
    } else {
      size_ += static_cast<std::uint32_t>(bytes.size());
      pieces_[pieceCount_++] = {
          bytes.data(), static_cast<std::uint32_t>(bytes.size()), at, at, false,
          kind};
    }
  }
  lineFirst_ = pieces_.data();
  if (pieceCount_ != 0 && !pieces_[0].slot && pieces_[0].withoutLineBreak() &&
      pieces_[0].size <= static_cast<std::size_t>(consoleWidth)) {
    std::memcpy(line_.data(), pieces_[0].data, pieces_[0].size);
    lineFirst_ = pieces_.data() + 1;
    linePrefix_ = static_cast<std::uint8_t>(pieces_[0].size);
  }
  pieceEnd_ = pieces_.data() + pieceCount_;
}

bool PrintRow::checkLine() {
  if (lineState_ == LineState::Unchecked) {
    lineState_ =
        end_ == ItemEnd::Line ? LineState::Fits : LineState::DoesNotFit;
    std::size_t at = linePrefix_;
    for (const Piece* piece = lineFirst_; piece != pieceEnd_; ++piece) {
      if (!piece->withoutLineBreak() ||
          piece->size > static_cast<std::size_t>(consoleWidth) - at) {
        lineState_ = LineState::DoesNotFit;
        break;
      }
      at += piece->size;
    }
  }
  return lineState_ == LineState::Fits;
}

void PrintRow::printItems(Run& run, OutputTarget target) {
  for (unsigned index = 0; index < pieceCount_; ++index) {
    const Piece& piece = pieces_[index];
    if (piece.slot) items_[piece.first] = piece.item();
  }
  printLine(run, target, std::span(items_.data(), count_), end_, site_);
}

// The row's bytes copied in order, split where the buffer fills: the
// write-out that a byte finds due reports the item that byte belongs to.
// Only a piece of joined constants holds more than one item, and it is
// shorter than the buffer, so a write-out falls inside it once at most.
void PrintRow::printPiecesInto(TextChannel& channel) {
  TextChannel::BufferedWriter writer(channel);
  unsigned last = 0;  // the last present item, which the line end follows
  for (const Piece* piece = pieces_.data(); piece != pieceEnd_; ++piece) {
    if (piece->kind == PrintItem::Kind::Absent) continue;
    const std::string_view bytes(piece->data, piece->size);
    unsigned item = piece->first;
    if (piece->first != piece->last && !writer.room(bytes.size())) {
      // The item holding the first byte past the room left (an absent item
      // holds none).
      std::size_t at = writer.roomLeft();
      while (item < piece->last && items_[item].size_ <= at) {
        at -= items_[item].size_;
        ++item;
      }
    }
    writer.write(bytes, site_, item);
    last = piece->last;
  }
  writer.write(channel.lineEnd(), site_, last);
  writer.done();
}

void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site) {
  printLine(run, target, {item}, end, site);
}

void clearScreen(Run& run) { run.console.clearScreen(run.outputIsConsole); }

}  // namespace brinmoss
