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

std::string callSiteAddress(const CallSite& site) {
  std::string_view file = site.file;
  const auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  const unsigned unit = hash16(file);
  // Lines stay below 4096, so line and copy never collide.
  const unsigned offset = (site.copy * 0x8000u + site.line * 8u + 5u) & 0xFFFFu;
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", unit, offset);
  return text;
}

}  // namespace brinmoss
