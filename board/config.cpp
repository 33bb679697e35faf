/*
 * Takes the settings from the configuration file in a fixed order, so a line's position alone
 * decides which field it fills.
 */
#include "board/config.h"

#include "textio/run.h"

namespace brinmoss {

BoardConfig readConfig(Run& run) {
  TextChannel& channel = run.channel;
  channel.openInput(kConfigFileName);
  BoardConfig config;
  config.rosterPath = channel.readLine();
  config.ansiBoardPath = channel.readLine();
  config.plainBoardPath = channel.readLine();
  config.useAnsi = channel.readLine();
  channel.close();
  return config;
}

}  // namespace brinmoss
