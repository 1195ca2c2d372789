#include "framework/core/session_record.h"

namespace tessera::detail {

SessionRecord Session;

}  // namespace tessera::detail
