// Print items, print zones and line ends, on the console and the channel.
#ifndef BRINMOSS_TEXTIO_PRINT_H_
#define BRINMOSS_TEXTIO_PRINT_H_

#include <string>
#include <string_view>

#include "textio/call_site.h"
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
  PrintItem(const NumberItem& number)                     // NOLINT
      : bytes_(number.bytes()) {}
  std::string_view bytes() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// Writes the item to the target, then what its end adds. An item that
// does not fit the console's 80 columns starts a new line first; a line on
// a disk file or host device is never broken. A failure of the channel
// reports `site`.
void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site = CallSite::here());

// Clears the display and homes the cursor; writes nothing when standard
// output is redirected.
void clearScreen(Run& run);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_PRINT_H_
