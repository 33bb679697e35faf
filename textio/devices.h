// The one table of devices: every name that opens something other than a
// disk file, what it allows, how its lines end and what the host opens for
// it. The name rules and the channel read this table; nothing else
// describes a device, and no host reads it: a host is handed the path the
// name rules decided.
#ifndef BRINMOSS_TEXTIO_DEVICES_H_
#define BRINMOSS_TEXTIO_DEVICES_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

enum class Device : std::uint8_t {
  // What a file name opens; the host's device query tells the two apart.
  DiskFile,
  HostDevice,
  // Named devices: four letters and a colon ("KYBD:", "com1:9600").
  Keyboard,
  Screen,
  Console,
  Com1,
  Com2,
  Lpt1,
  Lpt2,
  Lpt3,
  Pipe,
  // DOS device names as the last component of a file name ("NUL",
  // "lpt1.txt"). The host opens them as character devices, so the channel
  // serves them as host devices.
  DosNul,
  DosCon,
  DosPrn,
  DosAux,
  DosCom1,
  DosCom2,
  DosCom3,
  DosCom4,
  DosLpt1,
  DosLpt2,
  DosLpt3,
};

// How a row is reached: a file name the host finds to be a disk file or a
// character device (the DOS device names are such names), or a named
// device.
enum class DeviceKind : std::uint8_t { DiskFile, CharacterDevice, Named };

// How bytes reach the device.
enum class Transfer : std::uint8_t {
  Host,         // through a host handle
  ConsoleRule,  // written as console output, CR and LF as CR LF
  ConsoleRaw,   // each byte straight to the console
  None,         // the device cannot be had
};

// What the end-of-file test does on the device.
enum class EndTest : std::uint8_t {
  ReadAhead,    // reads one byte and puts it back
  Queue,        // at its end while nothing waits in the receive queue
  Illegal,      // fails with "Illegal function call"
  BadFileMode,  // fails with "Bad file mode"
};

// The directions a named device opens in, which the channel checks once
// the device is available.
enum class Access : std::uint8_t {
  Input,
  Output,
  Both,
  // Not the table's to say: the host decides for a file name (DOS device
  // names included), and PIPE: is unavailable before any direction counts.
  NotChecked,
};

// What follows a named device's colon.
enum class AfterColon : std::uint8_t { Ignored, Printer, Serial };

inline constexpr std::uint8_t kUnlimitedWidth = 255;
// The console's width, which SCRN: shares.
inline constexpr std::uint8_t consoleWidth = 80;

// A physical device, once for all the names that reach it: the name of
// its override (BRINMOSS_DEVICE_<NAME>), and where it is without one: on a
// POSIX host, on Windows, and on Windows for output where the console has
// a side of its own.
struct PhysicalDevice {
  std::string_view name;  // "COM1"
  std::string_view posixPath;
  std::string_view windowsPath;
  std::string_view windowsOutputPath;
};

struct DeviceInfo {
  Device device;
  std::string_view name;  // "KYBD", "NUL"; empty for the two file kinds
  DeviceKind kind;
  Transfer transfer;
  Access access;
  EndTest endTest;
  AfterColon afterColon;
  std::string_view lineEnd;  // what the print rules write at a line end
  std::uint8_t lineWidth;    // 255: lines are never broken
  // The physical device the host opens (COM1 for both "AUX" and "COM1:");
  // none when no host handle is involved.
  const PhysicalDevice* physical;
};

const DeviceInfo& deviceInfo(Device device);
// Every row, in the order of Device.
std::span<const DeviceInfo> deviceTable();

// Whether a named device opens for output (`forOutput`) or for input.
constexpr bool opensFor(Access access, bool forOutput) {
  return access == Access::Both ||
         access == (forOutput ? Access::Output : Access::Input);
}

// A named device: at least 5 bytes, the fifth a colon, the first four
// (a to z compared as A to Z) one of the names of the table.
// Device::DiskFile for every other name.
Device namedDevice(std::string_view name);

// The DOS device that a last path component names, in any case and with or
// without an extension ("nul", "LPT1.TXT"); Device::DiskFile otherwise.
Device dosDevice(std::string_view component);

// The speed field of a serial port's options (the text up to the first
// comma, spaces around it allowed). False when the field is not a decimal
// number; otherwise `speed` is the number, or 0 when the field is empty or
// the number is too large to be any port's speed (the port keeps its own).
bool parseSerialSpeed(std::string_view options, std::uint32_t* speed);

// What follows a printer's colon: only spaces, or BIN (any case) with
// spaces around it.
bool printerOptionsValid(std::string_view options);

// The upper-case form of a to z; every other byte unchanged.
constexpr char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// a to z equal to A to Z; every other byte only to itself.
bool sameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_DEVICES_H_
