// The file-name rules on arbitrary names: a name that passes holds no
// control byte or reserved character, and measuring it never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "textio/file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const brinmoss::Device device = brinmoss::namedDevice(name);
  if (device != brinmoss::Device::DiskFile &&
      (name.size() < 5 || name[4] != ':'))
    std::abort();
  if (brinmoss::checkNameBytes(name) == 0) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (c < 32 || std::string_view("\"+,;<=>[]|*?").find(name[i]) !=
                        std::string_view::npos) {
        std::abort();
      }
      if (c == ':' && i != 1) std::abort();
    }
    const brinmoss::FailureCode full =
        brinmoss::checkFullName(name, {"C:\\BBS\\DOORS", 2});
    if (full != 0 && full != brinmoss::failure::kBadFileName) std::abort();
  }
  return 0;
}
