// The front end's recording fake is in fake/gr_testing.h; this path stays
// only while code written against the front end's earlier layout lands.
#pragma once

#include "engine/gr/fake/gr_testing.h"
