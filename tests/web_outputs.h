// For tests of the web page and the ranking data on a real host: rosters
// that matter (code page 437 and coloured names, 2,000 players, hostile
// names), and what the in-memory host writes for each, which every host
// must write too, but for the moment of its update.
#ifndef BRINMOSS_TESTS_WEB_OUTPUTS_H_
#define BRINMOSS_TESTS_WEB_OUTPUTS_H_

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/run_sequence.h"
#include "tests/hosts/mem_host.h"
#include "tests/support.h"

namespace brinmoss::test {

struct WebRoster {
  const char* what;
  std::string roster;
};

inline std::vector<WebRoster> webRosters() {
  std::string many;
  for (int i = 1; i <= 2000; ++i)
    many += std::to_string(100000 - i) + "\r\nPlayer number " +
            std::to_string(i) + "\r\n";
  return {
      {"code page and colours",
       "9120\r\nJ\x81rgen M\x94ller \xcd\xcd\r\n780\r\n\x1b[1;33mGoldie"
       "\x1b[0m\r\n3310\r\n\x1b[35mOdda\x1b[34m the Grey\r\n1,200\r\n\x1b[3"
       "\r\n"},
      {"2,000 players", many},
      {"hostile",
       "1\r\n</pre><script>alert(1)</script>\r\n2\r\n\"&'<>\r\n<b>\r\n<img "
       "src=x onerror=alert(1)>\r\n\x01\x7f\r\nBell\x07 Tab\tForm\x0c"
       "Feed\x1bQ\r\n"},
  };
}

// The page or the data with its update moment taken out.
inline std::string withoutUpdate(const std::string& written) {
  static const std::regex kUpdate(
      "Updated: \\d\\d-\\d\\d-\\d{4} at \\d\\d:\\d\\d:\\d\\d|\"updated\": "
      "\"[^\"]*\"");
  return std::regex_replace(written, kUpdate, "@UPDATE@");
}

// What the in-memory host writes for `roster` with the options of every
// host's test: the page and the data, ranked by score.
inline std::pair<std::string, std::string> memHostOutputs(
    const std::string& roster) {
  MemHost host;
  host.addFile("/work/Brinmoss.CFG", config());
  host.addFile("/work/roster.txt", roster);
  RunOptions options;
  options.sortByScore = true;
  options.webPagePath = "/work/scores.html";
  options.rankingDataPath = "/work/scores.json";
  runBrinmoss(host, options);
  return {host.file("/work/scores.html"), host.file("/work/scores.json")};
}

// Runs `roster` on the real host `host` in a new temporary folder, with
// the options of memHostOutputs, and checks that its page and data are the
// in-memory host's but for the update, and that the data's update is the
// plain board's row with `offset` ("+05:30").
inline void checkOnHost(Host& host, const WebRoster& r,
                        const std::string& offset) {
  SCOPED_TRACE(r.what);
  TempDir dir;
  dir.write("Brinmoss.CFG", config());
  dir.write("roster.txt", r.roster);
  RunOptions options;
  options.sortByScore = true;
  options.webPagePath = "scores.html";
  options.rankingDataPath = "scores.json";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runBrinmoss(host, options), 0);
  ::testing::internal::GetCapturedStdout();
  const auto [page, data] = memHostOutputs(r.roster);
  const std::string written = dir.read("scores.json");
  EXPECT_EQ(withoutUpdate(dir.read("scores.html")), withoutUpdate(page));
  EXPECT_EQ(withoutUpdate(written), withoutUpdate(data));
  std::smatch row;
  const std::string plain = dir.read("scores.txt");
  ASSERT_TRUE(std::regex_search(
      plain, row,
      std::regex("Updated: (\\d\\d)-(\\d\\d)-(\\d{4}) at ([0-9:]{8})")));
  EXPECT_NE(
      written.find("\"updated\": \"" + row[3].str() + "-" + row[1].str() + "-" +
                   row[2].str() + "T" + row[4].str() + offset + "\""),
      std::string::npos)
      << written.substr(0, 120);
}

}  // namespace brinmoss::test

#endif  // BRINMOSS_TESTS_WEB_OUTPUTS_H_
