// Failure addresses over whole runs: every call site of the program that
// can fail reports an address of its own, the same site always the same
// one. Each print item of each board row is its own site; the player row's
// items are one set of sites per board, shared by every record.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>

#include "app/run_sequence.h"
#include "tests/hosts/fault_host.h"
#include "tests/hosts/mem_host.h"

namespace brinmoss {
namespace {

constexpr const char* kConfig = "roster.txt\r\n/dev/a\r\n/dev/p\r\nYes\r\n";
const std::vector<std::pair<std::string, std::string>> kRecords = {
    {"100", "Ann"}, {"90", "Bo"}};

std::string rosterBytes() {
  std::string bytes;
  for (const auto& [score, name] : kRecords)
    bytes += score + "\r\n" + name + "\r\n";
  return bytes;
}

// A host whose boards are character devices, so that every byte of a
// board is a host write of its own.
void setUp(MemHost& host, const std::string& config = kConfig,
           const std::string& roster = rosterBytes()) {
  host.addFile("/work/Brinmoss.CFG", config);
  host.addFile("/work/roster.txt", roster);
  host.addDevice("/dev/a");
  host.addDevice("/dev/p");
}

struct Outcome {
  int status;
  std::string address;  // "" when the run did not fail
  bool fired;
};

Outcome runWith(const std::function<void(MemHost&)>& prepare,
                const std::optional<FaultHost::Fault>& fault) {
  MemHost host;
  prepare(host);
  FaultHost faults(host);
  if (fault) faults.arm(*fault);
  Outcome outcome{runBrinmoss(faults), "", !fault || faults.fired()};
  static const std::regex kAddress(" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  std::smatch match;
  if (std::regex_search(host.console, match, kAddress))
    outcome.address = match[1].str();
  return outcome;
}

// The items of one board as its layout gives them: each item's bytes (its
// end included) with the name of the call site that prints it.
std::vector<std::pair<std::string, std::string>> boardItems(bool colour) {
  const std::string b = colour ? "ansi." : "plain.";
  const std::string crlf = "\r\n";
  const auto esc = [](const char* code) { return "\x1b" + std::string(code); };
  std::vector<std::pair<std::string, std::string>> items;
  const auto add = [&](const std::string& site, const std::string& bytes,
                       const char* colourCode = nullptr) {
    if (colourCode != nullptr && colour)
      items.emplace_back(site + ".colour", esc(colourCode));
    items.emplace_back(site, bytes);
  };
  if (colour) {
    add(b + "escape", "\x1b");
    add(b + "reset", "[0;1m" + crlf);
  }
  add(b + "row2", crlf);
  add(b + "title", "Tarnhold Scoreboard" + crlf, "[31m");
  add(b + "updated", "Updated: ", "[31m");
  add(b + "date", "MM-DD-YYYY");
  add(b + "at", " at ");
  add(b + "time", "HH:MM:SS" + crlf);
  add(b + "row5", crlf);
  add(b + "credit", "Scoreboard Generator by Dobrecht" + crlf, "[32m");
  add(b + "row7", crlf);
  for (std::size_t k = 0; k < kRecords.size(); ++k) {
    add(b + "player.hash", "#", "[33m");
    add(b + "player.number", " " + std::to_string(k + 1) + " ");
    add(b + "player.name", kRecords[k].second, "[34m");
    add(b + "player.with", " with a score of ", "[33m");
    add(b + "player.score", kRecords[k].first + crlf, "[34m");
  }
  add(b + "row-before-prompt", crlf);
  add(b + "prompt",
      "Press <ENTER> to continue." + std::string(colour ? 12 : 2, ' '), "[32m");
  add(b + "prompt-byte", "\x01" + crlf);
  return items;
}

// Site name -> address, and address -> site name: each must be a function.
class Sites {
 public:
  void saw(const std::string& site, const Outcome& outcome) {
    ASSERT_TRUE(outcome.fired) << site << ": the fault did not fire";
    ASSERT_NE(outcome.status, 0) << site;
    ASSERT_FALSE(outcome.address.empty()) << site;
    const auto [bySite, newSite] = addressOf_.emplace(site, outcome.address);
    EXPECT_EQ(bySite->second, outcome.address)
        << site << " reported two addresses";
    const auto [byAddress, newAddress] = siteAt_.emplace(outcome.address, site);
    EXPECT_EQ(byAddress->second, site)
        << site << " shares its address " << outcome.address << " with "
        << byAddress->second;
  }
  const std::map<std::string, std::string>& addresses() const {
    return addressOf_;
  }

 private:
  std::map<std::string, std::string> addressOf_;
  std::map<std::string, std::string> siteAt_;
};

TEST(FailureSites, EveryCallSiteHasItsOwnAddress) {
  Sites sites;
  const auto plain = [](MemHost& host) { setUp(host); };

  // Every byte of each board, failed where the device takes it: the site
  // of the item that printed the byte.
  for (const bool colour : {true, false}) {
    const std::string device = colour ? "/dev/a" : "/dev/p";
    std::size_t nth = 0;
    for (const auto& [site, bytes] : boardItems(colour)) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        sites.saw(site, runWith(plain,
                                FaultHost::Fault{HostCall::Write, device, ++nth,
                                                 HostError::DeviceFailed}));
      }
    }
  }

  // The steps around the print items.
  const auto fault = [](HostCall call, const char* file, std::size_t nth = 1) {
    return FaultHost::Fault{call, file, nth, HostError::DeviceFailed};
  };
  sites.saw("config.open",
            runWith(plain, fault(HostCall::OpenRead, "Brinmoss.CFG")));
  sites.saw("config.close",
            runWith(plain, fault(HostCall::Close, "Brinmoss.CFG")));
  for (int missing = 1; missing <= 4; ++missing) {
    std::string config;
    for (int line = 1; line < missing; ++line) config += "x\r\n";
    sites.saw("config.line" + std::to_string(missing),
              runWith([&](MemHost& h) { setUp(h, config); }, std::nullopt));
  }
  sites.saw("roster.open",
            runWith(plain, fault(HostCall::OpenRead, "roster.txt")));
  // The roster's first read is its first end test's.
  sites.saw("roster.end-test",
            runWith(plain, fault(HostCall::Read, "roster.txt")));
  sites.saw("roster.score",
            runWith(
                [](MemHost& h) {
                  setUp(h, kConfig, std::string(32767, 's') + "\r\nname\r\n");
                },
                std::nullopt));
  sites.saw(
      "roster.name",
      runWith([](MemHost& h) { setUp(h, kConfig, "100\r\n"); }, std::nullopt));
  // The colour board's step closes the roster first.
  sites.saw("ansi.first-close",
            runWith(plain, fault(HostCall::Close, "roster.txt")));
  sites.saw("ansi.open", runWith(plain, fault(HostCall::OpenWrite, "/dev/a")));
  sites.saw("ansi.close", runWith(plain, fault(HostCall::Close, "/dev/a")));
  sites.saw("plain.open", runWith(plain, fault(HostCall::OpenWrite, "/dev/p")));
  sites.saw("plain.close", runWith(plain, fault(HostCall::Close, "/dev/p")));

  // Texts that no longer fit: the store holds 60,762 bytes; the
  // configuration's lines take 14, the roster's channel 512, two names the
  // rest but for `free` bytes.
  const auto storeLeaves = [](std::size_t free) {
    return [free](MemHost& h) {
      const std::size_t second = 60762 - 14 - 512 - 30000 - free;
      setUp(h, "r\r\n/dev/a\r\n/dev/p\r\nY\r\n",
            "\r\n" + std::string(30000, 'n') + "\r\n\r\n" +
                std::string(second, 'm') + "\r\n");
      h.addFile("/work/r", h.file("/work/roster.txt"));
    };
  };
  // The palette keeps 20 bytes (four five-byte colours) and needs 21 while
  // it makes the last; the date then needs 10 of what is left. The texts
  // made after these (the time, the escape and prompt bytes, the plain
  // board's) need no more room than one of them before, so they never
  // meet a full store.
  sites.saw("palette.escape", runWith(storeLeaves(0), std::nullopt));
  sites.saw("palette.colour", runWith(storeLeaves(3), std::nullopt));
  sites.saw("ansi.date-text", runWith(storeLeaves(25), std::nullopt));

  // Run to run: the same site, the same address.
  const auto again = runWith(plain, fault(HostCall::Close, "/dev/p"));
  EXPECT_EQ(again.address, sites.addresses().at("plain.close"));
}

}  // namespace
}  // namespace brinmoss
