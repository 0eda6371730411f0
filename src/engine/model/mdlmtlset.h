// Model materials and textures are in materials/mdlmtlset.h; this path stays
// only while code written against the engine's earlier layout lands.
#pragma once

#include "engine/model/materials/mdlmtlset.h"
