// A door that names its own things as the kit's internals once did: a record type, a global
// variable of it and a flag constant, all in the global namespace. It builds and links only while
// the kit keeps every name of its own in namespace tessera.
#include <string>

#include <tessera/tessera.h>

using namespace tessera;

struct SessionRecord {
  std::string complaint;
  int count = 0;
};
SessionRecord Session;
constexpr int kOn = 1;
struct DoorError {
  int code = 0;
};
int errnum = 0;

namespace {

void Visit(Door& door) {
  Session.count = kOn;
  Session.complaint = "none";
  Write(door, Session.complaint, {.new_line = true});
  EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) { return RunDoor(argc, argv, {.name = "Own Names", .version = "v1.0"}, Visit); }
