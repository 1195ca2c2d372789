// What a Door stands for inside the kit: the state of the visit under way.
#pragma once

#include "framework/core/session_record.h"
#include "tessera/door.h"

namespace tessera::detail {

// Made by RunDoor for one caller and owned there: every part of the visit's state lives here.
struct Visit {
  VisitState state;
};

// The kit's way in to the visit a Door stands for, and the one place a Door is made.
struct DoorAccess {
  static Visit& Of(Door& door) { return *door.visit_; }
  static const Visit& Of(const Door& door) { return *door.visit_; }
  static Door Make(Visit& visit) { return Door(visit); }
};

}  // namespace tessera::detail
