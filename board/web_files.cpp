#include "board/web_files.h"

#include "board/ranking_data.h"
#include "board/web_page.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

// `copy` makes each file's calls call sites of their own.
void writeWhole(Run& run, const std::string& path, const std::string& bytes,
                unsigned copy) {
  const auto site = [copy](CallSite at = CallSite::here()) {
    at.copy = copy;
    return at;
  };
  run.channel.close(site());
  run.channel.openHostOutput(path, site());
  run.channel.write(bytes, site());
  run.channel.close(site());
}

}  // namespace

void writeWebPage(Run& run, const std::string& path, const Ranking& ranking) {
  writeWhole(run, path, webPage(ranking), 0);
}

void writeRankingData(Run& run, const std::string& path,
                      const Ranking& ranking) {
  writeWhole(run, path, rankingData(ranking), 1);
}

}  // namespace brinmoss
