/*
 * Builds each file's full text in memory before the channel is touched, then writes it in one
 * call.
 */
#include "board/web_files.h"

#include "board/ranking_data.h"
#include "board/web_page.h"
#include "textio/run.h"

namespace brinmoss {

namespace {

// `copy` makes each file's calls call sites of their own.
void writeWhole(Run& run, std::string_view path, const std::string& bytes,
                unsigned copy) {
  // A default argument is evaluated at each call, so every channel step takes its own site.
  const auto site = [copy](CallSite at = CallSite::here()) {
    at.copy = copy;
    return at;
  };
  run.channel.close(site());
  run.channel.openOutput(path, site(), NameRules::Host);
  run.channel.write(bytes, site());
  run.channel.close(site());
}

}  // namespace

void writeWebPage(Run& run, std::string_view path, const Ranking& ranking) {
  writeWhole(run, path, webPage(ranking), 0);
}

void writeRankingData(Run& run, std::string_view path, const Ranking& ranking) {
  // 1 here against 0 for the page tells apart calls made from the same lines.
  writeWhole(run, path, rankingData(ranking), 1);
}

}  // namespace brinmoss
