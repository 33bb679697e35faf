/*
 * Measures one escape sequence by a forward scan, and strips texts by jumping from ESC to ESC and
 * skipping the measured length.
 */
#include "board/escape_sequences.h"

namespace brinmoss {

namespace {

constexpr char kEscape = 27;

bool inRange(char c, unsigned low, unsigned high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

}  // namespace

std::size_t escapeSequenceLength(std::string_view text, std::size_t position) {
  if (position >= text.size() || text[position] != kEscape) return 0;
  std::size_t at = position + 1;
  if (at >= text.size() || text[at] != '[') return 1;
  ++at;
  while (at < text.size() && inRange(text[at], 48, 63)) ++at;
  while (at < text.size() && inRange(text[at], 32, 47)) ++at;
  // The parameter bytes already scanned are given back as text: ESC "[35" at the end of a text
  // loses only its ESC.
  if (at >= text.size() || !inRange(text[at], 64, 126)) return 1;
  return at + 1 - position;
}

std::string withoutEscapeSequences(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t escape = text.find(kEscape, at);
    if (escape == std::string_view::npos) {
      kept.append(text.substr(at));
      break;
    }
    kept.append(text.substr(at, escape - at));
    // `escape` is at an ESC, so the length is at least 1 and the loop moves on.
    at = escape + escapeSequenceLength(text, escape);
  }
  return kept;
}

}  // namespace brinmoss
