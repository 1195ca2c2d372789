// The complaint department: title, question, answer, and back to the BBS.
#pragma once

namespace door {
// The visit, once the caller is connected. Every path ends the visit itself.
void Complaints();
}  // namespace door
