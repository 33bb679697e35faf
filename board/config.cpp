/*
 * Fills a BoardConfig from plain text lines read through the run's shared channel.
 */
#include "board/config.h"

#include "textio/run.h"

namespace brinmoss {

BoardConfig readConfig(Run& run, std::string_view hostPath) {
  TextChannel& channel = run.channel;
  channel.openInput(hostPath.empty() ? kConfigFileName : hostPath,
                    CallSite::here(),
                    hostPath.empty() ? NameRules::Dos : NameRules::Host);
  BoardConfig config;
  // The order of these four reads is the file format: swapping two would swap their settings.
  config.rosterPath = channel.readLine();
  config.ansiBoardPath = channel.readLine();
  config.plainBoardPath = channel.readLine();
  config.useAnsi = channel.readLine();
  channel.close();
  return config;
}

}  // namespace brinmoss
