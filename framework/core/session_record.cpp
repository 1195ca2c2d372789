#include "framework/core/session_record.h"

SessionRecord Session;
