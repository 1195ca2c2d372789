// Harrumph: a complaint department for the callers of a BBS.
#include "door/harrumph.h"

#include "door/options.h"
#include "tessera/door.h"

#ifndef TESSERA_SOURCE_SCREENS
// Used only when the build defines no value of its own, so this file compiles either way.
#define TESSERA_SOURCE_SCREENS ""
#endif
#ifndef HRRMPH_INSTALLED_SCREENS
#define HRRMPH_INSTALLED_SCREENS ""
#endif

// The door's texts and screen names are built before RunDoor is called, and Complaints is handed
// over as a function for it to call. RunDoor's result becomes the exit status.
int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv,
                          {.name = "Harrumph",
                           .version = "v1.0",
                           .inactivity_seconds = 300,
                           .data_name = "hrrmph",
                           .source_screens = TESSERA_SOURCE_SCREENS,
                           .installed_screens = HRRMPH_INSTALLED_SCREENS,
                           .command = "hrrmph",
                           .release = door::Release(),
                           .usage = door::Usage(),
                           .screens = door::Screens()},
                          door::Complaints);
}
