// The transform stacks are in transform/grtransform.h; this path stays only
// while code written against the front end's earlier layout lands.
#pragma once

#include "engine/gr/transform/grtransform.h"
