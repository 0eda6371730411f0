// The effects tables are in materials/mdleffects.h; this path stays only
// while code written against the engine's earlier layout lands.
#pragma once

#include "engine/model/materials/mdleffects.h"
