/*
 * Points the visit's three hooks at routines of higher layers, so lower layers can call them
 * without including them.
 */
#include "framework/console/visit_hooks.h"

#include "framework/console/prompted_input.h"
#include "framework/console/sysop_keys.h"
#include "framework/lifecycle/session_guard.h"
#include "framework/output/output_primitives.h"

namespace tessera::detail {

void ConnectVisitHooks(VisitState& visit) { visit.hooks = {HandleCarrierLoss, GuardHeldOutput, HandleSysopKey}; }

}  // namespace tessera::detail
