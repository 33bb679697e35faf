/*
 * Checks how names are told apart as named devices, DOS devices and plain files, with
 * Device::DiskFile as the answer for no device, and which printer option texts are accepted.
 */
#include "host/devices.h"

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
  // A missing colon or an unlisted number makes the name a file, and NUL: is no named device
  // although dosDevice knows NUL.
  for (const char* name :
       {"SCRN", "SCRNX", "SCR:", "COM3:", "LPT4:", "NUL:", "NUL", ""}) {
    EXPECT_EQ(namedDevice(name), Device::DiskFile) << name;
  }
}

TEST(Devices, DosDeviceNamesUnderFileNames) {
  EXPECT_EQ(dosDevice("NUL"), Device::DosNul);
  // An extension does not hide a device name.
  EXPECT_EQ(dosDevice("nul.txt"), Device::DosNul);
  EXPECT_EQ(dosDevice("Prn"), Device::DosPrn);
  EXPECT_EQ(dosDevice("lpt3.ans"), Device::DosLpt3);
  EXPECT_EQ(dosDevice("COM4"), Device::DosCom4);
  for (const char* name : {"nullish", "COM5", "LPT0", "KYBD", "SCRN", ""}) {
    EXPECT_EQ(dosDevice(name), Device::DiskFile) << name;
  }
  // The physical device each one stands for.
  EXPECT_EQ(deviceInfo(Device::DosPrn).hostDevice, "LPT1");
  EXPECT_EQ(deviceInfo(Device::DosAux).hostDevice, "COM1");
  EXPECT_EQ(deviceInfo(Device::DosNul).kind, DeviceKind::HostDevice);
  EXPECT_EQ(deviceInfo(Device::DosNul).lineEnd, "\r\n");
}

TEST(Devices, PrinterOptions) {
  for (const char* ok : {"", "   ", "BIN", "bin", " BiN  "}) {
    EXPECT_TRUE(printerOptionsValid(ok)) << ok;
  }
  // Spaces may surround BIN but not split it, and a tab does not count as a space.
  for (const char* bad : {"B IN", "BINARY", "x", "BIN x", "\t"}) {
    EXPECT_FALSE(printerOptionsValid(bad)) << bad;
  }
}

}  // namespace
}  // namespace brinmoss
