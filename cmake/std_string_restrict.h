// Included ahead of every source file by GCC: GCC 12's -Wrestrict reports memcpy calls inside
// the standard library's own string code, inlined into `"text" + std::string` at -O2 and above,
// as overlapping copies, which they cannot be. The standard string headers are read here first
// with that one warning off, so it stays on for every line of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
