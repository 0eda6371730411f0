// What the shores' files share.
#pragma once

#include "engine/map/shores/shores.h"

// Closes a cell's models and forgets its waves.
void IShoreFreeCell(ShoreCell* cell);
