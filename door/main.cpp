// Harrumph: a complaint department for the callers of a BBS.
#include "door/harrumph.h"
#include <string>
#include <vector>

#include "door/options.h"
#include "platform/console/watch_client.h"
#include "tessera/door.h"

#ifndef TESSERA_SOURCE_SCREENS
#define TESSERA_SOURCE_SCREENS ""
#endif

int main(int argc, char** argv) {
  // "--watch [node]" is the sysop's, not a host's: it starts no door.
  if (argc > 1 && std::string(argv[1]) == "--watch")
    return platform::RunWatcher(std::vector<std::string>(argv + 2, argv + argc));
  return tessera::RunDoor(argc, argv,
                          {.name = "Harrumph",
                           .version = "v1.0",
                           .inactivity_seconds = 300,
                           .data_name = "hrrmph",
                           .source_screens = TESSERA_SOURCE_SCREENS,
                           .command = "hrrmph",
                           .release = door::Release(),
                           .usage = door::Usage(),
                           .screens = door::Screens()},
                          door::Complaints);
}
