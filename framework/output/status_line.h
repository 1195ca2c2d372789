// The sysop's status rows 24 and 25. They only draw: the figures are the visit clock's.
#pragma once

#include "framework/core/session_record.h"

namespace tessera::detail {

// With the local display on, draws the caller display with the minutes as last computed.
void UpdateStatusLine(VisitState& visit);
// Switches rows 24 and 25 between the caller display and the key legend.
void ToggleKeyLegend(VisitState& visit);

}  // namespace tessera::detail
