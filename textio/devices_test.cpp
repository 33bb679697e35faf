/*
 * Checks that device names, letter case and printer options are matched as the device table and
 * its helpers intend. Each test pairs accepted spellings with near misses, where Device::DiskFile
 * means that no device was named.
 */
#include "textio/devices.h"

#include <gtest/gtest.h>

namespace brinmoss {
namespace {

TEST(Devices, NamedDevices) {
  EXPECT_EQ(namedDevice("SCRN:"), Device::Screen);
  EXPECT_EQ(namedDevice("sCrN:anything"), Device::Screen);
  EXPECT_EQ(namedDevice("kybd:"), Device::Keyboard);
  EXPECT_EQ(namedDevice("CONS:"), Device::Console);
  EXPECT_EQ(namedDevice("COM2:9600"), Device::Com2);
  EXPECT_EQ(namedDevice("LPT3:"), Device::Lpt3);
  EXPECT_EQ(namedDevice("PIPE:"), Device::Pipe);
  // "SCR:" and "NUL:" have their colon one place too early, and "COM3:" has the right shape but
  // exists only as a DOS name.
  for (const char* name :
       {"SCRN", "SCRNX", "SCR:", "COM3:", "LPT4:", "NUL:", "NUL", ""}) {
    EXPECT_EQ(namedDevice(name), Device::DiskFile) << name;
  }
}

TEST(Devices, DosDeviceNamesUnderFileNames) {
  EXPECT_EQ(dosDevice("NUL"), Device::DosNul);
  EXPECT_EQ(dosDevice("nul.txt"), Device::DosNul);
  EXPECT_EQ(dosDevice("Prn"), Device::DosPrn);
  EXPECT_EQ(dosDevice("lpt3.ans"), Device::DosLpt3);
  EXPECT_EQ(dosDevice("COM4"), Device::DosCom4);
  // KYBD and SCRN are in the table, but as named devices, which dosDevice passes over.
  for (const char* name : {"nullish", "COM5", "LPT0", "KYBD", "SCRN", ""}) {
    EXPECT_EQ(dosDevice(name), Device::DiskFile) << name;
  }
}

// Every mix of upper and lower case names the same device.
TEST(Devices, NamesIgnoreCase) {
  for (const char* name :
       {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE",
        "NUL", "CON", "PRN", "AUX", "COM3", "COM4"}) {
    const std::string upper = name;
    // The upper-case spelling sets the expected result, which is DiskFile where a name belongs to
    // the other kind, as "NUL:" does.
    const Device named = namedDevice(upper + ":");
    const Device dos = dosDevice(upper);
    // Each bit of mask lowers one letter: for "NUL", mask 5 gives "nUl". Digits stay as they are,
    // so some spellings repeat.
    for (unsigned mask = 0; mask < (1u << upper.size()); ++mask) {
      std::string mixed = upper;
      for (std::size_t i = 0; i < mixed.size(); ++i) {
        if ((mask >> i) & 1u && mixed[i] >= 'A' && mixed[i] <= 'Z')
          mixed[i] = static_cast<char>(mixed[i] - 'A' + 'a');
      }
      EXPECT_EQ(namedDevice(mixed + ":"), named) << mixed;
      EXPECT_EQ(dosDevice(mixed), dos) << mixed;
    }
  }
  // Every letter a to z is the same as its upper case, and nothing else.
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(upperAscii(c), c - 'a' + 'A') << c;
  }
  // The first four are the direct neighbours of A, Z, a and z, where a range wrong by one would
  // show.
  for (const char c : {'@', '[', '`', '{', '0', '\xe9'})
    EXPECT_EQ(upperAscii(c), c);
}

TEST(Devices, PrinterOptions) {
  for (const char* ok : {"", "   ", "BIN", "bin", " BiN  "}) {
    EXPECT_TRUE(printerOptionsValid(ok)) << ok;
  }
  // Only spaces are trimmed, so a lone tab counts as a word and is refused.
  for (const char* bad : {"B IN", "BINARY", "x", "BIN x", "\t"}) {
    EXPECT_FALSE(printerOptionsValid(bad)) << bad;
  }
}

}  // namespace
}  // namespace brinmoss
