// Escape sequences in the texts of a roster.
//
// An escape sequence is ESC (byte 27), "[", any number of parameter bytes
// (48 to 63), any number of intermediate bytes (32 to 47) after them, and
// one final byte (64 to 126). An ESC that does not begin such a sequence
// (at the end of a text, before another byte than "[", or before "[" and
// bytes that end without a final byte) is a sequence of its own, one byte
// long: the bytes after it are text.
#ifndef BRINMOSS_BOARD_ESCAPE_SEQUENCES_H_
#define BRINMOSS_BOARD_ESCAPE_SEQUENCES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brinmoss {

// The length of the escape sequence that begins at `position` of `text`:
// 0 when no sequence begins there (no ESC there, or `position` is past the
// end).
std::size_t escapeSequenceLength(std::string_view text, std::size_t position);

// `text` without its escape sequences; every other byte kept in its order.
std::string withoutEscapeSequences(std::string_view text);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_ESCAPE_SEQUENCES_H_
