/*
 * Answers what a device name means and how that device behaves, from one constant table with a row
 * per Device. namedDevice looks up the colon form among the Named rows, and dosDevice looks up a
 * bare path component among the CharacterDevice rows, so COM1 can stand in the table once for each
 * form. Both return a Device, which deviceInfo turns back into its row by plain indexing; that
 * works only while the rows keep the enum's order, so checks at compile time hold the table to its
 * rules. Two further functions parse the text given after a serial or printer device's colon.
 * Nothing here keeps mutable state or opens a device.
 */
#include "textio/devices.h"

#include <array>
#include <limits>

namespace brinmoss {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCr = "\r";

using D = Device;
using K = DeviceKind;
using T = Transfer;
using E = EndTest;
using O = AfterColon;
using A = Access;

// Each physical device once, whichever names reach it.
constexpr PhysicalDevice kConsole{"CON", "/dev/tty", "CONIN$", "CONOUT$"};
// Unescaped, the third string reads \\.\COM1, the Win32 device namespace form of the port name.
constexpr PhysicalDevice kCom1{"COM1", "/dev/ttyS0", "\\\\.\\COM1", ""};
constexpr PhysicalDevice kCom2{"COM2", "/dev/ttyS1", "\\\\.\\COM2", ""};
constexpr PhysicalDevice kCom3{"COM3", "/dev/ttyS2", "\\\\.\\COM3", ""};
constexpr PhysicalDevice kCom4{"COM4", "/dev/ttyS3", "\\\\.\\COM4", ""};
constexpr PhysicalDevice kLpt1{"LPT1", "/dev/lp0", "\\\\.\\LPT1", ""};
constexpr PhysicalDevice kLpt2{"LPT2", "/dev/lp1", "\\\\.\\LPT2", ""};
constexpr PhysicalDevice kLpt3{"LPT3", "/dev/lp2", "\\\\.\\LPT3", ""};
constexpr PhysicalDevice kNul{"NUL", "/dev/null", "\\\\.\\NUL", ""};

// One row per Device, in the enum's order (checked below).
constexpr DeviceInfo kTable[] = {
    // device, name, kind, transfer, access, end test, after the colon,
    // line end, line width, the physical device
    {D::DiskFile, "", K::DiskFile, T::Host, A::NotChecked, E::ReadAhead,
     O::Ignored, kCrLf, kUnlimitedWidth, nullptr},
    {D::HostDevice, "", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, nullptr},
    {D::Keyboard, "KYBD", K::Named, T::Host, A::Input, E::Illegal, O::Ignored,
     kCrLf, kUnlimitedWidth, &kConsole},
    {D::Screen, "SCRN", K::Named, T::ConsoleRule, A::Output, E::Illegal,
     O::Ignored, kCr, consoleWidth, nullptr},
    {D::Console, "CONS", K::Named, T::ConsoleRaw, A::Output, E::BadFileMode,
     O::Ignored, kCrLf, kUnlimitedWidth, nullptr},
    {D::Com1, "COM1", K::Named, T::Host, A::Both, E::Queue, O::Serial, kCr,
     kUnlimitedWidth, &kCom1},
    {D::Com2, "COM2", K::Named, T::Host, A::Both, E::Queue, O::Serial, kCr,
     kUnlimitedWidth, &kCom2},
    {D::Lpt1, "LPT1", K::Named, T::Host, A::Output, E::Illegal, O::Printer,
     kCrLf, kUnlimitedWidth, &kLpt1},
    {D::Lpt2, "LPT2", K::Named, T::Host, A::Output, E::Illegal, O::Printer,
     kCrLf, kUnlimitedWidth, &kLpt2},
    {D::Lpt3, "LPT3", K::Named, T::Host, A::Output, E::Illegal, O::Printer,
     kCrLf, kUnlimitedWidth, &kLpt3},
    {D::Pipe, "PIPE", K::Named, T::None, A::NotChecked, E::Illegal, O::Ignored,
     kCrLf, kUnlimitedWidth, nullptr},
    {D::DosNul, "NUL", K::CharacterDevice, T::Host, A::NotChecked, E::ReadAhead,
     O::Ignored, kCrLf, kUnlimitedWidth, &kNul},
    {D::DosCon, "CON", K::CharacterDevice, T::Host, A::NotChecked, E::ReadAhead,
     O::Ignored, kCrLf, kUnlimitedWidth, &kConsole},
    {D::DosPrn, "PRN", K::CharacterDevice, T::Host, A::NotChecked, E::ReadAhead,
     O::Ignored, kCrLf, kUnlimitedWidth, &kLpt1},
    {D::DosAux, "AUX", K::CharacterDevice, T::Host, A::NotChecked, E::ReadAhead,
     O::Ignored, kCrLf, kUnlimitedWidth, &kCom1},
    {D::DosCom1, "COM1", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kCom1},
    {D::DosCom2, "COM2", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kCom2},
    {D::DosCom3, "COM3", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kCom3},
    {D::DosCom4, "COM4", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kCom4},
    {D::DosLpt1, "LPT1", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kLpt1},
    {D::DosLpt2, "LPT2", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kLpt2},
    {D::DosLpt3, "LPT3", K::CharacterDevice, T::Host, A::NotChecked,
     E::ReadAhead, O::Ignored, kCrLf, kUnlimitedWidth, &kLpt3},
};

// deviceInfo indexes kTable by the enum value, so a row out of place would silently describe
// another device.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<std::size_t>(kTable[i].device) != i) return false;
  }
  // The loop passes a table that merely lacks its last rows; the count catches that. A row added
  // after DosLpt3 needs this line changed too.
  return std::size(kTable) == static_cast<std::size_t>(D::DosLpt3) + 1;
}
static_assert(inEnumOrder(), "one row per Device, in the enum's order");

// Every row the host opens by a name has its physical device, and every
// physical device is also the name of a row: its override's name is one
// that --help lists.
constexpr bool physicalDevicesNamed() {
  for (const DeviceInfo& row : kTable) {
    // Passes over the rows without a name (DiskFile, HostDevice) and those not transferred through
    // the host (SCRN, CONS, PIPE), which need no physical device.
    if (row.name.empty() || row.transfer != T::Host) continue;
    if (row.physical == nullptr) return false;
    bool named = false;
    // PRN, for example, leads to kLpt1, whose name LPT1 is found on the Lpt1 row.
    for (const DeviceInfo& other : kTable)
      named = named || other.name == row.physical->name;
    if (!named) return false;
  }
  return true;
}
static_assert(physicalDevicesNamed(), "each physical device has a row's name");

// A named device that can be had says which directions it opens in; for
// every other row the table says nothing.
constexpr bool accessWhereChecked() {
  for (const DeviceInfo& row : kTable) {
    // PIPE is Named but has no transfer, so it must stay NotChecked like the disk file and the DOS
    // names.
    const bool checked = row.kind == K::Named && row.transfer != T::None;
    if (checked != (row.access != A::NotChecked)) return false;
  }
  return true;
}
static_assert(accessWhereChecked(), "access only where the channel checks it");

// Strips spaces only, not tabs, and returns a view into the caller's text.
std::string_view trimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // All spaces or empty: substr would throw if given npos as its start.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The lengths are compared first, so indexing b by a's length stays in range.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

// The device must be an enumerator that has a row; the index is not checked here.
const DeviceInfo& deviceInfo(Device device) {
  return kTable[static_cast<std::size_t>(device)];
}

std::span<const DeviceInfo> deviceTable() { return kTable; }

Device namedDevice(std::string_view name) {
  // Every Named row has a four-character name, so the colon can only be the fifth character.
  // "COM1:9600" gives Com1; "COM1" without a colon gives DiskFile, the answer for no match.
  if (name.size() < 5 || name[4] != ':') return D::DiskFile;
  for (const DeviceInfo& row : kTable) {
    if (row.kind == K::Named && sameIgnoringCase(name.substr(0, 4), row.name))
      return row.device;
  }
  return D::DiskFile;
}

Device dosDevice(std::string_view component) {
  // An extension does not hide a device: "nul.txt" is cut to "nul" and gives DosNul. Without a
  // dot, find returns npos and the whole component is compared.
  const std::string_view base = component.substr(0, component.find('.'));
  for (const DeviceInfo& row : kTable) {
    // HostDevice is a CharacterDevice row with an empty name, which an empty base such as that of
    // ".txt" would otherwise match.
    if (row.kind == K::CharacterDevice && !row.name.empty() &&
        sameIgnoringCase(base, row.name))
      return row.device;
  }
  return D::DiskFile;
}

// Reads the digits before the first comma: "9600,N,8" stores 9600. A blank field succeeds with 0;
// any other character, an inner space included, returns false and leaves *speed unwritten.
bool parseSerialSpeed(std::string_view options, std::uint32_t* speed) {
  const std::string_view field =
      trimSpaces(options.substr(0, options.find(',')));
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    // Once past 32 bits the value stops growing, so it cannot wrap in 64 bits and look small
    // again. The loop still runs on, so that a later non-digit is refused; an all-digit number
    // that is too large is stored as 0.
    if (value <= std::numeric_limits<std::uint32_t>::max())
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *speed = value <= std::numeric_limits<std::uint32_t>::max()
               ? static_cast<std::uint32_t>(value)
               : 0;
  return true;
}

// Accepts blank options or the single word BIN in either case, with spaces around it; "BIN,X" is
// refused.
bool printerOptionsValid(std::string_view options) {
  const std::string_view word = trimSpaces(options);
  return word.empty() || sameIgnoringCase(word, "BIN");
}

}  // namespace brinmoss
