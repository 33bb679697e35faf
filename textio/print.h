// Print items, print zones and line ends, on the console and the channel.
#ifndef BRINMOSS_TEXTIO_PRINT_H_
#define BRINMOSS_TEXTIO_PRINT_H_

#include <string>
#include <string_view>

#include "textio/call_site.h"
#include "textio/text.h"

namespace brinmoss {

struct Run;

enum class ItemEnd { Join, Zone, Line };
enum class OutputTarget { Console, Channel };

inline constexpr int kConsoleWidth = 80;
inline constexpr int kZoneWidth = 14;
// A line width of 255 means that lines are never broken.
inline constexpr int kUnlimitedWidth = 255;

// A text item or a number item (the text that numberText made): both are
// placed by their bytes alone.
class PrintItem {
 public:
  PrintItem(std::string_view bytes) : bytes_(bytes) {}    // NOLINT
  PrintItem(const char* bytes) : bytes_(bytes) {}         // NOLINT
  PrintItem(const std::string& bytes) : bytes_(bytes) {}  // NOLINT
  PrintItem(const Text& text) : bytes_(text.bytes()) {}   // NOLINT
  std::string_view bytes() const { return bytes_; }

 private:
  std::string_view bytes_;
};

void printItem(Run& run, OutputTarget target, PrintItem item, ItemEnd end,
               CallSite site = CallSite::here());

// Clears the display and homes the cursor; writes nothing when standard
// output is redirected.
void clearScreen(Run& run);

// Console output. Bytes are gathered per line and handed to the host at
// every line end, so each line reaches standard output before the run does
// anything that can block or fail.
void consoleWrite(Run& run, std::string_view bytes);  // console byte rule
void consoleWriteRaw(Run& run, std::string_view bytes);
void consoleFlush(Run& run);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_PRINT_H_
