// The level of detail of model instances, and the counters that force full
// detail or keep impostors away (ModelForceFullDetail and
// ModelSuppressImpostors in model.h).
#pragma once

#include <cstdint>

class CModel;

// The distances at which a model of the reference size (72 units) drops to
// detail level 2 and to level 4, squared.
constexpr float MODEL_DETAIL_SIZE = 72.0f;
constexpr float MODEL_DETAIL_MEDIUM_DIST2 = 500.0f * 500.0f;
constexpr float MODEL_DETAIL_LOW_DIST2 = 1250.0f * 1250.0f;

// The detail level (1, 2 or 4) of a built model from its distance to the
// top model view's eye, unless flags has MODEL_ANIMATE_KEEP_DETAIL, and the
// hiding of its particle-system submodels (MODEL_ANIMATE_HIDE_PARTICLES)
// and of its geoset submodels (MODEL_ANIMATE_HIDE_GEOSETS, or emitters
// stopping). Nothing for a placeholder.
void ModelDetailUpdate(CModel* model, uint32_t flags);

// True while ModelSetAlwaysAnimate holds a model drawn as its impostor
// animating all the same.
bool ModelAlwaysAnimates();
// True while ModelSuppressImpostors holds impostors away.
bool ModelImpostorsSuppressed();
// Both counters back to 0: for test programs that share one process.
void IModelDetailReset();
