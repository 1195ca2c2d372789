/*
 * Install copies only the pointers, so the objects must outlive their use.
 */
#include "platform/machine/platform.h"

namespace tessera::platform {
namespace {
Platform installed;
}
void Install(const Platform& platform) { installed = platform; }
const Platform& Os() { return installed; }
}  // namespace tessera::platform
