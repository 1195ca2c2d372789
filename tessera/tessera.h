// Everything a door author needs: the door's life, text, questions, the helpers every door
// writes, its own data and settings.
#pragma once

#include "tessera/activity_log.h"
#include "tessera/box.h"
#include "tessera/caller.h"
#include "tessera/colours.h"
#include "tessera/data_file.h"
#include "tessera/dates.h"
#include "tessera/door.h"
#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/menu.h"
#include "tessera/nodes.h"
#include "tessera/output.h"
#include "tessera/pager.h"
#include "tessera/print.h"
#include "tessera/records.h"
#include "tessera/settings.h"
