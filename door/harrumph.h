// The complaint department: title, question, answer, and back to the BBS.
#pragma once

#include <string>
#include <vector>

#include "tessera/door.h"

namespace door {
// The screen files the visit shows: the title and the eight answers.
std::vector<std::string> Screens();
// The visit, once the caller is connected. Every path ends the visit itself.
void Complaints(tessera::Door& visit);
}  // namespace door
