#include "framework/core/session_record.h"

VisitState Session;
