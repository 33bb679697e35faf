// Scans over bytes eight at a time: where the next line-break or control
// byte is, and how many bytes take a print column. They give exactly what
// a byte-by-byte loop gives.
#ifndef BRINMOSS_TEXTIO_BYTE_SCAN_H_
#define BRINMOSS_TEXTIO_BYTE_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/ctrl_z.h"

namespace brinmoss::scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;

inline std::uint64_t load(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A high bit in each byte of `word` that equals `byte`.
inline std::uint64_t equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  // Exact: no borrow reaches a byte that is not zero.
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

// Whether some byte of `word` is below `limit` (at most 128). Exact as a
// yes or no; which bytes it marks is not.
inline bool anyBelow(std::uint64_t word, unsigned char limit) {
  return ((word - kOnes * limit) & ~word & kHighs) != 0;
}

// The index, within its word, of the first byte that `hits` marks.
inline std::size_t firstMarked(std::uint64_t hits) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(hits)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(hits)) / 8;
  }
}

// The index of the first byte of [at, at + size) that is one of `a` or
// `b`, or `size` when there is none.
inline std::size_t findEither(const unsigned char* at, std::size_t size,
                              unsigned char a, unsigned char b) {
  std::size_t i = 0;
  const unsigned char above = a > b ? a : b;
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t word = load(at + i);
    if (above < 128 && !anyBelow(word, static_cast<unsigned char>(above + 1)))
      continue;
    const std::uint64_t hits = equal(word, a) | equal(word, b);
    if (hits != 0) return i + firstMarked(hits);
  }
  for (; i < size; ++i) {
    if (at[i] == a || at[i] == b) return i;
  }
  return size;
}

// The index of the last byte of [at, at + size) that is `byte`, or `size`
// when there is none.
inline std::size_t findLast(const unsigned char* at, std::size_t size,
                            unsigned char byte) {
  std::size_t end = size;
  for (; end >= 8; end -= 8) {
    const std::uint64_t hits = equal(load(at + end - 8), byte);
    if (hits != 0) {
      const std::size_t last =
          std::endian::native == std::endian::little
              ? 7 - static_cast<std::size_t>(std::countl_zero(hits)) / 8
              : 7 - static_cast<std::size_t>(std::countr_zero(hits)) / 8;
      return end - 8 + last;
    }
  }
  while (end > 0) {
    if (at[--end] == byte) return end;
  }
  return size;
}

// A high bit in each byte of `word` that is below `limit` (at most 128).
// Exact: no carry crosses a byte.
inline std::uint64_t below(std::uint64_t word, unsigned char limit) {
  return ~(((word & ~kHighs) + kOnes * (128u - limit)) | word) & kHighs;
}

// `hits` without the mark that firstMarked finds.
inline std::uint64_t withoutFirst(std::uint64_t hits) {
  if constexpr (std::endian::native == std::endian::little) {
    return hits & (hits - 1);
  } else {
    return hits & ~(std::uint64_t{1} << (63 - std::countl_zero(hits)));
  }
}

// Whether `byte` ends an ordinary run of a line: 0, LF, CR or Ctrl-Z,
// of which Ctrl-Z is the highest.
inline constexpr unsigned char kAboveLineEnds = kCtrlZ + 1;
inline bool endsLineRun(unsigned char byte) {
  static_assert(kAboveLineEnds <= 32, "the ends fit one 32-bit mask");
  constexpr std::uint32_t kEnds =
      (1u << 0) | (1u << 10) | (1u << 13) | (1u << kCtrlZ);
  return byte < kAboveLineEnds && ((kEnds >> byte) & 1u) != 0;
}

// The index of the first byte that ends an ordinary run of a line (0, LF,
// CR or Ctrl-Z), or `size`. Only a word with a byte below kAboveLineEnds
// is looked into, and only at the bytes marked: every such byte is marked
// (a borrow may mark others as well), and each mark is tested on its byte.
inline std::size_t findLineByte(const unsigned char* at, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t word = load(at + i);
    for (std::uint64_t hits = (word - kOnes * kAboveLineEnds) & ~word & kHighs;
         hits != 0; hits = withoutFirst(hits)) {
      const std::size_t index = i + firstMarked(hits);
      if (endsLineRun(at[index])) return index;
    }
  }
  for (; i < size; ++i) {
    if (endsLineRun(at[i])) return i;
  }
  return size;
}

// How many bytes of [at, at + size) are 32 or more.
inline std::size_t countPrintable(const unsigned char* at, std::size_t size) {
  const auto countWord = [](std::uint64_t word) {
    // A byte is 32 or more when one of its top three bits is set.
    const std::uint64_t top = (word >> 5) & (kOnes * 7);
    // A 1 in each such byte; the multiplication sums them (8 at most) into
    // the top byte, a sum that needs no population-count instruction.
    const std::uint64_t ones = ((top + kOnes * 0x7F) & kHighs) >> 7;
    return static_cast<std::size_t>((ones * kOnes) >> 56);
  };
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) count += countWord(load(at + i));
  if (i == size) return count;
  if (size >= 8) {
    // The last 8 bytes, those counted already shifted out as zeros.
    const auto counted = static_cast<unsigned>(8 - (size - i)) * 8;
    const std::uint64_t last = load(at + size - 8);
    return count + countWord(std::endian::native == std::endian::little
                                 ? last >> counted
                                 : last << counted);
  }
  for (; i < size; ++i) count += at[i] >= 32;
  return count;
}

// Copies `size` bytes; short copies (most print items) are done in place
// without a call.
inline void copy(unsigned char* to, const unsigned char* from,
                 std::size_t size) {
  // Each short case copies a head and a tail that may overlap.
  const auto copyWords = [](unsigned char* t, const unsigned char* f,
                            std::size_t n) {
    const std::uint64_t head = load(f);
    const std::uint64_t tail = load(f + n - 8);
    std::memcpy(t, &head, 8);
    std::memcpy(t + n - 8, &tail, 8);
  };
  if (size < 4) {
    if (size >= 2) {
      std::uint16_t head, tail;
      std::memcpy(&head, from, 2);
      std::memcpy(&tail, from + size - 2, 2);
      std::memcpy(to, &head, 2);
      std::memcpy(to + size - 2, &tail, 2);
    } else if (size == 1) {
      to[0] = from[0];
    }
  } else if (size < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size <= 16) {
    copyWords(to, from, size);
  } else if (size <= 32) {
    copyWords(to, from, 16);
    copyWords(to + size - 16, from + size - 16, 16);
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace brinmoss::scan

#endif  // BRINMOSS_TEXTIO_BYTE_SCAN_H_
