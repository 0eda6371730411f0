// The sky and the clouds as the environment drives them: the sky reads
// each chosen environment's layers and clouds by index, the blended
// record's numbers, and the wind's direction.
#include "engine/map/env/env_internal.h"
#include "engine/map/fireworks/fireworks.h"
#include "engine/map/terrain/trnterrain.h"

namespace {

// Hands the sky what it needs from the records: set-up adds cloud alpha from the terrain's
// heights, and each update passes the blended numbers plus two lookups. The weights refer to
// environments by index, and an index outside the locals, such as -1, means the global record.
// EnvSkySetUp must come before EnvSkyUpdate, as it creates the sky that the update uses.
const EnvRecord& RecordOf(const MapEnvironment* env, int32_t index) {
    if (index < 0 || size_t(index) >= env->locals.size())
        return env->global;
    return env->locals[size_t(index)]->record;
}

uint32_t Argb(EnvColor3 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

void AddCloudAlpha(MapEnvironment* env, const EnvRecord& r, const SkyHeights& heights) {
    // Records that only inherit entry 0 have no cloud flag and add nothing, nor do clouds without
    // a texture or thickness.
    if ((r.groupFlags & ENV_GROUP_CLOUDS) && r.cloudTexture && r.cloudThickness != 0)
        SkyAddCloudAlpha(env->sky, r.cloudAltitude, r.cloudThickness, heights);
}

}  // namespace

void EnvSkySetUp(MapEnvironment* env, ITerrain::Terrain* terrain) {
    // Makes the next update invalidate the sky once.
    env->skyRebuild = 1;
    if (!env->sky)
        env->sky = SkyCreate(SKY_FAR_DISTANCE, env->rect);
    // Without terrain there are no heights to test the clouds against, but the sky itself exists.
    if (!terrain)
        return;
    const ITerrain::MapMgr& m = terrain->mapMgr;
    SkyHeights heights;
    heights.width = m.dims.x;
    heights.height = m.dims.y;
    // Sample rows run from the map's top edge, as the alpha texture's rows
    // do; the heights' z points down.
    heights.at = [&m](uint32_t x, uint32_t y) { return -m.heights.Cell(x, y); };
    AddCloudAlpha(env, env->global, heights);
    for (auto& local : env->locals)
        AddCloudAlpha(env, local->record, heights);
}

void EnvSkyUpdate(MapEnvironment* env, float elapsed, const EnvRecord& blended, const CVector3& target,
                  const CVector3& viewDir) {
    if (env->fireworksFx)
        FireworksUpdate(env->fireworksFx, elapsed, target, viewDir);
    if (env->skyRebuild) {
        SkyInvalidate(env->sky);
        env->skyRebuild = 0;
    }
    SkyLook look;
    look.domeScale = blended.skyDomeScale;
    look.hazeOffset = blended.skyHazeOffset;
    look.hazeDistance = blended.skyHazeDistance;
    look.cloudScrollX = blended.cloudScrollX;
    look.cloudScrollY = blended.cloudScrollY;
    look.sunSize = blended.sunSize;
    look.sunTexture = blended.sunTexture;
    look.sunAngle = blended.sunAngle;
    look.sunDirection = EnvSunDirection(blended.sunAngle);
    look.fogColour = Argb(blended.fogColour);
    // The lookups read the records at call time, so layers come unblended from each environment;
    // only the numbers in look are blended.
    const auto layers = [env](int32_t index) {
        const EnvRecord& r = RecordOf(env, index);
        return SkyLayerSource{{r.skyTextures[0], r.skyTextures[1], r.skyTextures[2]}};
    };
    const auto clouds = [env](int32_t index) {
        const EnvRecord& r = RecordOf(env, index);
        return SkyCloudSource{r.cloudTexture, r.cloudAltitude, r.cloudOpacity, r.cloudTiling, r.cloudSpeed};
    };
    SkyUpdate(env->sky, elapsed, look, &env->skyWeights, layers, &env->cloudWeights, clouds, env->windDirection);
}

void EnvAddSkyModels(MapEnvironment* env, const CVector3& camera, TArray<HGrModel>* models) {
    // Both parts are optional, so an environment without them adds no models.
    if (env->sky)
        SkyAddModels(env->sky, camera, models);
    if (env->fireworksFx)
        FireworksAddModel(env->fireworksFx, models);
}
