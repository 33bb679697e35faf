// Print items, print zones and line ends, on the console and the channel.
#ifndef BRINMOSS_TEXTIO_PRINT_H_
#define BRINMOSS_TEXTIO_PRINT_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/call_site.h"
#include "textio/console.h"
#include "textio/run.h"
#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

enum class ItemEnd { Join, Zone, Line };
enum class OutputTarget { Console, Channel };

inline constexpr int kZoneWidth = 14;

// A text item or a number item (the text that numberText made): both are
// placed by their bytes alone.
class PrintItem {
 public:
  PrintItem(std::string_view bytes) : bytes_(bytes) {}    // NOLINT
  PrintItem(const char* bytes) : bytes_(bytes) {}         // NOLINT
  PrintItem(const std::string& bytes) : bytes_(bytes) {}  // NOLINT
  PrintItem(const Text& text) : bytes_(text.bytes()) {}   // NOLINT
  // A number item holds no CR and no LF.
  PrintItem(const NumberItem& number)  // NOLINT
      : bytes_(number.bytes()), lineBreaks_(LineBreaks::None) {}
  // An item printed many times (a progress text): whether it holds a CR or
  // an LF is looked up once, here, instead of at every print.
  static PrintItem scannedOnce(std::string_view bytes) {
    PrintItem item(bytes);
    item.lineBreaks_ =
        Console::holdsLineBreak(bytes) ? LineBreaks::Some : LineBreaks::None;
    return item;
  }
  std::string_view bytes() const { return bytes_; }
  // True when the item is known to hold no CR and no LF; false when it
  // holds one or has not been looked at.
  bool knownWithoutLineBreak() const { return lineBreaks_ == LineBreaks::None; }

 private:
  enum class LineBreaks : std::uint8_t { Unknown, None, Some };
  std::string_view bytes_;
  LineBreaks lineBreaks_ = LineBreaks::Unknown;
};

// Writes the item to the target, then what its end adds: a line of one
// item (printLine). A failure of the channel reports `site`.
void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site = CallSite::here());

// An item of a line printed by one call. An absent item (a colour on the
// plain board) is not printed at all; it holds no bytes.
struct LineItem {
  LineItem(PrintItem what) : item(what) {}  // NOLINT
  // Any single item a PrintItem can be made of.
  template <typename T>
  LineItem(const T& what) : item(what) {}  // NOLINT
  static LineItem absent() {
    LineItem none{std::string_view()};
    none.present = false;
    return none;
  }
  PrintItem item;
  bool present = true;
};

// The present items of `items`, each joined to the next and the last
// followed by `end`. An item that does not fit the target's width (the
// console's 80 columns, SCRN:'s 80) starts a new line first; a line on a
// disk file or host device is never broken. Item k reports `site` with its
// item index k, and so does the end that follows it. The console hands a
// line to the host once, at its end; a disk file's bytes go to its buffer,
// which is written out only when a byte finds it full.
void printLine(Run& run, OutputTarget target,
               std::initializer_list<LineItem> items, ItemEnd end,
               const CallSite& site = CallSite::here());

// Clears the display and homes the cursor; writes nothing when standard
// output is redirected.
void clearScreen(Run& run);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_PRINT_H_
