#include "platform/machine/platform.h"

namespace platform {
namespace {
Platform installed;
}
void Install(const Platform& platform) { installed = platform; }
const Platform& Os() { return installed; }
}  // namespace platform
