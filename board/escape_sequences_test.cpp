#include "board/escape_sequences.h"

#include <gtest/gtest.h>

#include <string>

namespace brinmoss {
namespace {

// "^" stands for ESC in the cases, so that they read as they print.
std::string withEscapes(std::string text) {
  for (char& c : text)
    if (c == '^') c = 27;
  return text;
}

TEST(EscapeSequences, LengthOfTheSequenceAtAPosition) {
  const struct {
    std::string text;
    std::size_t position;
    std::size_t length;
  } cases[] = {
      {"^[35mOdda", 0, 5},
      {"^[0;1;35mX", 0, 9},
      {"^[m", 0, 3},
      {"^[2J", 0, 4},
      // Every parameter byte (48-63), then intermediates (32-47), then a
      // final byte at either end of its range (64, 126).
      {"^[0123456789:;<=>? !\"#$%&'()*+,-./@", 0, 35},
      {"^[~", 0, 3},
      {"^[ @", 0, 4},
      {"Odda^[1m", 4, 4},
      // A lone ESC: at the end, before another byte than "[", before "["
      // and bytes without a final byte, or a parameter after an
      // intermediate.
      {"^", 0, 1},
      {"^x", 0, 1},
      {"^^[m", 0, 1},
      {"^^[m", 1, 3},
      {"^[", 0, 1},
      {"^[35", 0, 1},
      {"^[35\x01m", 0, 1},
      {"^[ 5m", 0, 1},
      {"^[3\x7fm", 0, 1},
      {"^[3\x80m", 0, 1},
      // No ESC at the position, or past the end.
      {"Odda", 0, 0},
      {"^[m", 1, 0},
      {"^[m", 3, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escapeSequenceLength(withEscapes(c.text), c.position), c.length)
        << c.text << " at " << c.position;
}

TEST(EscapeSequences, TextWithoutItsSequences) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"^[35mOdda", "Odda"},
      {"^[1;33mGold^[0m Hand", "Gold Hand"},
      {"Plain name", "Plain name"},
      {"^", ""},
      {"a^b", "ab"},
      {"^[35", "[35"},
      {"^[^[31mX", "[X"},
      {"^^^", ""},
      {"", ""},
      {std::string("a\0^[mb", 6), std::string("a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(withoutEscapeSequences(withEscapes(c.text)), c.kept) << c.text;
}

}  // namespace
}  // namespace brinmoss
