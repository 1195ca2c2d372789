// Everything a door author needs: the door's life, output and input.
#pragma once

#include "tessera/colours.h"
#include "tessera/door.h"
#include "tessera/input.h"
#include "tessera/output.h"
