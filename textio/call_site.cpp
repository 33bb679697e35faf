#include "textio/call_site.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace brinmoss {

namespace {

std::uint16_t hash16(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFFu));
}

}  // namespace

AddressText callSiteAddressText(const CallSite& site) {
  std::string_view file = site.file;
  const auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  const unsigned unit = hash16(file);
  // Lines stay below 2048, copies below 2 and items below 16, so no two
  // sites share an offset.
  const unsigned offset =
      (site.line * 32u + site.copy * 16u + site.item) & 0xFFFFu;
  AddressText text;
  std::snprintf(text.bytes, sizeof text.bytes, "%04X:%04X", unit, offset);
  return text;
}

}  // namespace brinmoss
