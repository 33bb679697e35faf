// The file-name rules on arbitrary names: a name that passes holds no
// control byte or reserved character, measuring it never fails, and the
// DOS view of any name, inside a drive mapping and outside, gives a
// refusal of the name rules or a host path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/hosts/mem_host.h"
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
        brinmoss::checkFullName(name, {"C:\\BBS\\DOORS", false, 2});
    if (full != 0 && full != brinmoss::failure::kBadFileName) std::abort();
  }
  for (const bool mapped : {false, true}) {
    brinmoss::MemHost mem;
    mem.addDirectory("/srv/bbs/door/sub");
    mem.addFile("/srv/bbs/door/Roster.txt", "");
    mem.cwd = "/srv/bbs/door";
    if (mapped) mem.environment["BRINMOSS_DRIVE_C"] = "/srv/bbs";
    brinmoss::FileNames names(mem);
    for (const bool forOutput : {false, true}) {
      const brinmoss::ResolvedName resolved = names.resolve(name, forOutput);
      if (resolved.refusal != 0 && resolved.refusal != 52 &&
          resolved.refusal != 64 && resolved.refusal != 68)
        std::abort();
      // Inside the mapping no name leaves the drive.
      if (mapped && resolved.refusal == 0 && !resolved.path.empty() &&
          resolved.path.front() == '/' && name.front() != '/' &&
          resolved.path.rfind("/srv/bbs", 0) != 0 &&
          resolved.path.rfind("/dev/", 0) != 0)
        std::abort();
    }
  }
  return 0;
}
