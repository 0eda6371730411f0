// The sky and the clouds as the environment drives them: the weight lists
// of the blend choose the two heaviest cloud layers, and the cloud scroll
// follows the wind. The sky's own models are not drawn yet, so these entry
// points keep the state the sky will read and draw nothing.
#include "engine/map/env/env_internal.h"

#include <algorithm>

void EnvSkySetUp(MapEnvironment* env, ITerrain::Terrain*) { env->skyRebuild = 1; }

void EnvSkyUpdate(MapEnvironment* env, float, const EnvRecord&) {
    // The two heaviest cloud layers blend; the rest are not drawn.
    std::sort(env->cloudWeights.Ptr(), env->cloudWeights.Ptr() + env->cloudWeights.Count(),
              [](const EnvWeight& a, const EnvWeight& b) { return a.weight > b.weight; });
    if (env->cloudWeights.Count() > 2)
        env->cloudWeights.SetCount(2);
    env->skyRebuild = 0;
}

void EnvAddSkyModels(MapEnvironment*, const CVector3&, TArray<HGrModel>*) {}
