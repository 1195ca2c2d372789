// A test door that fails in the ways a door author's code does, picked by its environment
// (FAIL=runtime, FAIL=int or FAIL=own): a std::exception of its own, something thrown that is no
// std::exception, or the kit's call to end with its own message and status.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <tessera/tessera.h>

namespace {

void Fail(tessera::Door& door) {
  tessera::Write(door, "About to fail.");
  const char* how = std::getenv("FAIL");
  const std::string mode = how != nullptr ? how : "";
  if (mode == "runtime") throw std::runtime_error("my own error");
  if (mode == "int") throw 42;
  if (mode == "own") tessera::EndWithError(door, "the scores file is damaged", 3);
  tessera::EndVisit(door);
}

}  // namespace

int main(int argc, char** argv) {
  return tessera::RunDoor(argc, argv, {.name = "Failing", .version = "v1.0", .command = "failing"}, Fail);
}
