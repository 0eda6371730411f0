// The per-frame update of the current map, and streaming.
//
// The layers the update drives (ambient sound, environment and shores,
// visibility, terrain, props and ground cover) join it in this order as
// they are built; until then a map has none of them and the update keeps
// the camera, the frame count and the sound listener.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/shores/shores.h"
#include "engine/map/water/water.h"
#include "engine/map/mapprops.h"
#include "engine/map/mapzones.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/mapsnd.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/trntexmaterial.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>
#include <limits>

namespace {

MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

bool SameVector(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

HGrTexture NearestCube(void* context, const CVector3& point) {
    return CubeMapsGetNearest(static_cast<CubeMaps*>(context), point);
}

}  // namespace

void MapUpdate(float elapsed, const CVector3& eye, const CVector3& target, const CVector3& up, CVector3* viewDir) {
    IMapCheckThread();
    MapRecord* map = CurrentMap();
    ASSERT(viewDir);
    ++map->updateCounter;

    const CVector3 direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A camera whose eye is its target looks nowhere; nothing downstream may
    // see a NaN for it.
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    *viewDir = {direction.x * scale, direction.y * scale, direction.z * scale};
    if (map->sound)
        MapSoundUpdate(map->sound, target);
    if (map->environment)
        EnvUpdate(map->environment, elapsed, target, *viewDir);

    // No visibility grid sees water on a map without one. The grid counts
    // ground below z = 0 as water.
    map->renderFlags &= ~MAP_RENDER_WATER_VISIBLE;
    if (MapVisIsInit()) {
        if (map->updateCounter == 1)
            MapVisSetAllVisible();
        uint32_t rebuilt = 0, waterVisible = 0;
        MapVisUpdate(map, eye.x, eye.y, eye.z, std::numeric_limits<float>::infinity(), &rebuilt, &waterVisible);
        if (waterVisible)
            map->renderFlags |= MAP_RENDER_WATER_VISIBLE;
    }
    // The first frame of a map draws from the device's default state,
    // whatever was drawn before it; without a device, the first frame that
    // has one.
    if (!(map->cameraFlags & MAP_CAMERA_DEVICE_READY) && GrDeviceIsCreated()) {
        GrDeviceResetState(nullptr);
        // Sent at once: the layers' updates make models, whose materials
        // the device checks only between frames.
        GrDeviceFlush(nullptr);
        map->cameraFlags |= MAP_CAMERA_DEVICE_READY;
    }

    CVector3 listener = eye;
    if (!map->streamingPaused) {
        const float back = length < MAP_LISTENER_MAX_DISTANCE ? length : MAP_LISTENER_MAX_DISTANCE;
        listener = {target.x - viewDir->x * back, target.y - viewDir->y * back, target.z - viewDir->z * back};
    }
    MapSnd()->SndSetListener(&listener, viewDir);
    MapSnd()->SndUpdate();

    // The terrain's work runs every frame: without a visibility pass no
    // frame rebuilds its grid.
    if (map->terrain) {
        // Shining chunks reflect the cube-map sample nearest to them.
        if (map->cubeMap && map->terrain->cubeSourceContext != map->cubeMap)
            TrnSetCubeMapSource(map->terrain, NearestCube, map->cubeMap);
        // The terrain is lit by the environment's blended light; a map
        // without one by the terrain's own levels in white.
        const ITerrain::TexMgr& tex = map->terrain->texMgr;
        if (GrDeviceIsCreated()) {
            if (map->environment) {
                const EnvLighting light = EnvGetLighting(map->environment, 0);
                const uint8_t sun[3] = {light.sunColour.b, light.sunColour.g, light.sunColour.r};
                const uint8_t ambient[3] = {light.ambientColour.b, light.ambientColour.g, light.ambientColour.r};
                TrnTexSetLightConstants(&tex, sun, light.sunIntensity, ambient, light.ambientIntensity,
                                        EnvGetSunDirection(map->environment));
            } else {
                const uint8_t white[3] = {255, 255, 255};
                TrnTexSetLightConstants(&tex, white, tex.diffuse, white, tex.ambient, tex.lightDir);
            }
        }
        TrnUpdate(map->terrain, eye, target, true);
    }
    MapPropsUpdate(map, eye, target);
    MapZonesUpdate(map, eye, target);
    // The shores break at the water's level, in the environment's light.
    if (map->shore) {
        ShoreLayer* shore = static_cast<ShoreLayer*>(map->shore);
        if (map->environment) {
            const EnvLighting light = EnvGetLighting(map->environment, 0);
            const uint8_t sun[3] = {light.sunColour.b, light.sunColour.g, light.sunColour.r};
            const uint8_t ambient[3] = {light.ambientColour.b, light.ambientColour.g, light.ambientColour.r};
            ShoreSetLight(shore, EnvGetSunDirection(map->environment), sun, light.sunIntensity, ambient,
                          light.ambientIntensity);
        }
        const float level = map->water ? WaterGetLevel(map->water) : 0;
        ShoreUpdate(shore, elapsed, level, eye);
    }

    if (!SameVector(eye, map->cameraEye) || !SameVector(target, map->cameraTarget) ||
        !SameVector(up, map->cameraUp)) {
        map->cameraEye = eye;
        map->cameraTarget = target;
        map->cameraUp = up;
        MapOverlaysCameraMoved(map);
    }
    map->cameraFlags |= MAP_CAMERA_STORED;
}

void MapPauseStreaming() {
    MapRecord* map = CurrentMap();
    map->streamingPaused = 1;
    if (map->terrain)
        TrnSetBudget(map->terrain, 1);
    MapPropsEnableFading(map, false);
    MapZonesEnable(map, false);
    if (map->sound)
        MapSoundEnable(map->sound, false, true);
}

void MapResumeStreaming() {
    MapRecord* map = MapGetCurrent();
    if (!map)
        return;
    map->streamingPaused = 0;
    MapPropsEnableFading(map, true);
    MapZonesEnable(map, true);
    if (map->sound)
        MapSoundEnable(map->sound, true, true);
    if (map->terrain) {
        TrnSetBudget(map->terrain, 0);
        TrnEnableUpdates(map->terrain, true);
    }
}

void MapEnableTerrainUpdates(uint32_t flag) {
    MapRecord* map = CurrentMap();
    if (map->terrain)
        TrnEnableUpdates(map->terrain, flag != 0);
}
