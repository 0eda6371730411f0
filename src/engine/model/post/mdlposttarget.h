// The post-processing targets as textures, for models that show the scene
// on a surface (the pregame's overlay).
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

// The render target of that index the passes use (3: the scene as drawn);
// null until the passes run.
HGrTexture PostProcGetSceneTarget(uint32_t index);
