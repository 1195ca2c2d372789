// Harrumph: a complaint department for the callers of a BBS.
#include "door/harrumph.h"
#include "door/options.h"
#include "tessera/door.h"

#ifndef TESSERA_SOURCE_SCREENS
#define TESSERA_SOURCE_SCREENS ""
#endif

int main(int argc, char** argv) {
  if (auto code = door::RunOption(argc, argv)) return *code;
  return tessera::RunDoor(argc, argv,
                          {.name = "Harrumph", .version = "v1.0", .inactivity_seconds = 300, .data_name = "hrrmph",
                           .source_screens = TESSERA_SOURCE_SCREENS},
                          door::Complaints);
}
