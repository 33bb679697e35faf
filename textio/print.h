// Print items, print zones and line ends, on the console and the channel.
#ifndef BRINMOSS_TEXTIO_PRINT_H_
#define BRINMOSS_TEXTIO_PRINT_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "textio/byte_scan.h"
#include "textio/call_site.h"
#include "textio/console.h"
#include "textio/run.h"
#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

enum class ItemEnd { Join, Zone, Line };
enum class OutputTarget { Console, Channel };

inline constexpr int zoneWidth = 14;

// A text item or a number item (the text that numberText made): both are
// placed by their bytes alone. An absent item (a colour on the plain
// board) holds no bytes and is not printed at all.
class PrintItem {
 public:
  PrintItem(std::string_view bytes) : PrintItem(bytes, Kind::Unscanned) {}
  PrintItem(const char* bytes)  // NOLINT
      : PrintItem(std::string_view(bytes)) {}
  PrintItem(const std::string& bytes)  // NOLINT
      : PrintItem(std::string_view(bytes)) {}
  PrintItem(const Text& text) : PrintItem(text.bytes()) {}  // NOLINT
  // A number item holds no CR and no LF.
  PrintItem(const NumberItem& number)  // NOLINT
      : PrintItem(number.bytes(), Kind::WithoutLineBreak) {}
  // An item printed many times (a progress text): whether it holds a CR or
  // an LF is looked up once, here, instead of at every print.
  static PrintItem scannedOnce(std::string_view bytes) {
    return {bytes, Console::holdsLineBreak(bytes) ? Kind::WithLineBreak
                                                  : Kind::WithoutLineBreak};
  }
  static PrintItem absent() { return {std::string_view(), Kind::Absent}; }
  // An absent item.
  PrintItem() : PrintItem(std::string_view(), Kind::Absent) {}

  std::string_view bytes() const { return {data_, size_}; }
  bool present() const { return kind_ != Kind::Absent; }
  // True when the item is known to hold no CR and no LF; false when it
  // holds one or has not been looked at.
  bool knownWithoutLineBreak() const { return kind_ == Kind::WithoutLineBreak; }

 private:
  friend class PrintRow;
  // The two kinds known to hold no CR and no LF come first.
  enum class Kind : std::uint8_t {
    WithoutLineBreak,
    Absent,
    Unscanned,
    WithLineBreak
  };
  static constexpr bool withoutLineBreak(Kind kind) {
    return kind <= Kind::Absent;
  }
  PrintItem(std::string_view bytes, Kind kind)
      : data_(bytes.data()),
        size_(static_cast<std::uint32_t>(bytes.size())),
        kind_(kind) {}
  const char* data_;
  std::uint32_t size_;
  Kind kind_;
};

// Writes the item to the target, then what its end adds: a line of one
// item (printLine). A failure of the channel reports `site`.
void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site = CallSite::here());

// The present items of `items`, each joined to the next and the last
// followed by `end`. An item that does not fit the target's width (the
// console's 80 columns, SCRN:'s 80) starts a new line first; a line on a
// disk file or host device is never broken. Item k reports `site` with its
// item index k, and so does the end that follows it. The console hands a
// line to the host once, at its end; a disk file's bytes go to its buffer,
// which is written out only when a byte finds it full.
void printLine(Run& run, OutputTarget target, std::span<const PrintItem> items,
               ItemEnd end, const CallSite& site = CallSite::here());
inline void printLine(Run& run, OutputTarget target,
                      std::initializer_list<PrintItem> items, ItemEnd end,
                      const CallSite& site = CallSite::here()) {
  printLine(run, target, std::span(items.begin(), items.size()), end, site);
}

// A line printed again and again whose items stay the same but for its
// slots (a board's player row, a progress line). Constant items next to
// each other are joined once, when the row is made, into one piece. A row
// ended by `Line` that fits where it goes whole is copied there piece by
// piece, with no test per item, since no write-out and no line break can
// fall inside it: into a disk file's buffer when it has room for the row
// and its line end; on the console, when the console is idle and the row
// holds no CR and no LF and ends by column 80, into a line of the row's
// own, which starts with the row's first constant, put there once, and is
// handed to the host whole. A row for a disk file's buffer that does not
// fit it whole is copied there the same way, split where the buffer fills,
// the write-out reporting the item whose byte found it full; any other row
// is printed as printLine prints its items. Each item still reports `site`
// with its own index, and the bytes are the same either way.
class PrintRow {
 public:
  static constexpr std::size_t kMaxItems = 12;
  // `items` and `end` as printLine takes them; the items at `slots` are
  // set before each print.
  PrintRow(std::initializer_list<PrintItem> items,
           std::initializer_list<unsigned> slots, ItemEnd end,
           const CallSite& site = CallSite::here());
  PrintRow(const PrintRow&) = delete;
  PrintRow& operator=(const PrintRow&) = delete;

  // `slot` is one of the row's slots.
  // The item lives in its piece alone.
  void set(unsigned slot, PrintItem item) {
    Piece& piece = pieces_[slotPiece_[slot]];
    size_ += item.size_ - piece.size;
    piece.data = item.data_;
    piece.size = item.size_;
    piece.kind = item.kind_;
    lineState_ = LineState::Unchecked;
  }
  // Inline, so that a caller's constant target picks its path when built.
  void print(Run& run, OutputTarget target) {
    if (target == OutputTarget::Console) {
      if (run.console.idle() && printWholeLine(run.console)) return;
    } else if (end_ == ItemEnd::Line && printWholeRow(run.channel)) {
      return;
    }
    printItems(run, target);
  }

  // Items [first, last] (the present ones), joined, of kind WithLineBreak
  // or WithoutLineBreak; or a slot's item as it is set.
  struct Piece {
    const char* data;
    std::uint32_t size;
    std::uint8_t first;
    std::uint8_t last;
    bool slot;
    PrintItem::Kind kind;
    bool withoutLineBreak() const { return PrintItem::withoutLineBreak(kind); }
    PrintItem item() const { return {std::string_view(data, size), kind}; }
  };

 private:
  // The row on an idle console, or in a disk file's buffer, when it fits
  // whole; false, nothing written, when it does not.
  // The row's fields are read once: the bytes copied may alias them.
  bool printWholeLine(Console& console) {
    if (lineState_ != LineState::Fits) [[unlikely]] {
      if (!checkLine()) return false;
    }
    std::size_t at = linePrefix_;
    const Piece* const end = pieceEnd_;
    for (const Piece* piece = lineFirst_; piece != end; ++piece) {
      scan::copy(reinterpret_cast<unsigned char*>(line_.data() + at),
                 reinterpret_cast<const unsigned char*>(piece->data),
                 piece->size);
      at += piece->size;
    }
    line_[at] = '\r';
    line_[at + 1] = '\n';
    console.writeWholeLine(std::string_view(line_.data(), at + 2));
    return true;
  }
  bool printWholeRow(TextChannel& channel) {
    if (!channel.buffersOutput() || channel.lineWidth() != kUnlimitedWidth)
      return false;
    TextChannel::BufferedWriter writer(channel);
    const std::string_view lineEnd = channel.lineEnd();
    if (!writer.room(size_ + lineEnd.size())) [[unlikely]] {
      printPiecesInto(channel);
      return true;
    }
    const Piece* const end = pieceEnd_;
    for (const Piece* piece = pieces_.data(); piece != end; ++piece)
      writer.put(std::string_view(piece->data, piece->size));
    writer.put(lineEnd);
    writer.done();
    return true;
  }
  // Whether the row is ended by `Line` and the pieces after the console
  // line's prefix hold no CR and no LF and end by column 80; found anew only
  // after a slot is set, since nothing else changes either.
  [[gnu::noinline]] bool checkLine();
  // The row into a disk file's buffer that has no room for it whole.
  [[gnu::noinline]] void printPiecesInto(TextChannel& channel);
  // The row as printLine prints its items.
  [[gnu::noinline]] void printItems(Run& run, OutputTarget target);

  // The items; a slot's is in its piece, and here only once the row is
  // printed item by item.
  std::array<PrintItem, kMaxItems> items_;
  std::uint8_t count_ = 0;
  // The pieces in order, and one more that an item which is not a slot
  // points at.
  std::array<Piece, kMaxItems + 1> pieces_{};
  std::uint8_t pieceCount_ = 0;
  std::array<std::uint8_t, kMaxItems> slotPiece_{};
  // The bytes of the pieces, the one that no item points at left out.
  std::uint32_t size_ = 0;
  ItemEnd end_;
  CallSite site_;
  // The joined bytes of the constant pieces; a constant that does not fit
  // is a piece of its own, printed from where it lies.
  std::array<char, 96> joined_{};
  // The console line: the first piece (a constant) from the start on, the
  // other pieces after it as printed, then CR LF.
  std::array<char, consoleWidth + 2> line_{};
  std::uint8_t linePrefix_ = 0;  // the bytes the pieces before it take
  // The first piece after the prefix, and the end of all pieces.
  const Piece* lineFirst_ = nullptr;
  const Piece* pieceEnd_ = nullptr;
  // What checkLine found for the slots as set.
  enum class LineState : std::uint8_t { Unchecked, Fits, DoesNotFit };
  LineState lineState_ = LineState::Unchecked;
};

// Clears the display and homes the cursor; writes nothing when standard
// output is redirected.
void clearScreen(Run& run);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_PRINT_H_
