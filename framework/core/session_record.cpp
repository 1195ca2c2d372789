#include "framework/core/session_record.h"

#include <cstdlib>

namespace tessera::detail {
namespace {

VisitState* current = nullptr;

}  // namespace

VisitState& CurrentVisit() {
  // Reached only while a visit runs; outside one there is no state to read or change.
  if (current == nullptr) std::abort();
  return *current;
}

CurrentVisitScope::CurrentVisitScope(VisitState& visit) : outer_(current) { current = &visit; }

CurrentVisitScope::~CurrentVisitScope() { current = outer_; }

}  // namespace tessera::detail
