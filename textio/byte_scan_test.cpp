#include "textio/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brinmoss {
namespace {

// What a byte-by-byte loop gives, for comparison.
std::size_t lineByteOneByOne(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0 || c == 10 || c == 13 || c == 26) return i;
  }
  return bytes.size();
}

std::size_t printableOneByOne(const std::string& bytes) {
  std::size_t count = 0;
  for (const char c : bytes) count += static_cast<unsigned char>(c) >= 32;
  return count;
}

const unsigned char* bytesOf(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Bytes around the limits: the line bytes, the control bytes beside them
// (which a word scan must look past), 31/32, and the high bytes.
const std::vector<unsigned char> kProbes = {0,   1,   9,   10,  11,  12, 13,
                                            14,  25,  26,  27,  31,  32, 127,
                                            128, 154, 155, 160, 200, 255};

TEST(ByteScan, FindLineByteAsOneByOne) {
  for (std::size_t size = 0; size <= 26; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const unsigned char probe : kProbes) {
        // The probe alone, then after another control byte in its word.
        std::string bytes(size, 'a');
        bytes[at] = static_cast<char>(probe);
        EXPECT_EQ(scan::findLineByte(bytesOf(bytes), size),
                  lineByteOneByOne(bytes))
            << "size " << size << ", byte " << int{probe} << " at " << at;
        if (at > 0) {
          bytes[at - 1] = 9;
          EXPECT_EQ(scan::findLineByte(bytesOf(bytes), size),
                    lineByteOneByOne(bytes))
              << "size " << size << ", byte " << int{probe} << " at " << at
              << " after a tab";
        }
      }
    }
  }
}

// Every size through each short case and past them: the bytes copied are
// the source's, and no byte beside the target's range is touched.
TEST(ByteScan, CopyTakesExactlyItsBytes) {
  for (std::size_t size = 0; size <= 70; ++size) {
    std::string from(size + 16, '\0');
    for (std::size_t i = 0; i < from.size(); ++i)
      from[i] = static_cast<char>(i * 7 + 1);
    std::string to(size + 16, '#');
    scan::copy(reinterpret_cast<unsigned char*>(to.data() + 8),
               bytesOf(from) + 8, size);
    EXPECT_EQ(to.substr(0, 8), std::string(8, '#')) << "size " << size;
    EXPECT_EQ(to.substr(8, size), from.substr(8, size)) << "size " << size;
    EXPECT_EQ(to.substr(8 + size), std::string(8, '#')) << "size " << size;
  }
}

TEST(ByteScan, CountPrintableAsOneByOne) {
  for (std::size_t size = 0; size <= 26; ++size) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string bytes(size, static_cast<char>(byte));
      if (size > 2) bytes[size / 2] = 'x';
      EXPECT_EQ(scan::countPrintable(bytesOf(bytes), size),
                printableOneByOne(bytes))
          << "size " << size << ", byte " << byte;
      // Printable bytes up to the last word's start, then `byte`: a tail
      // counted from an overlapping word counts none of them twice.
      std::string split(size, static_cast<char>(byte));
      for (std::size_t i = 0; i < size / 8 * 8; ++i) split[i] = 'x';
      EXPECT_EQ(scan::countPrintable(bytesOf(split), size),
                printableOneByOne(split))
          << "size " << size << ", byte " << byte << " after x";
    }
  }
}

}  // namespace
}  // namespace brinmoss
