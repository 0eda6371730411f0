// The render passes of the current map: the main pass, the water's
// reflection and a whole picture from a given camera.
//
// Each pass gathers the layers' models in a fixed order (props and ground
// cover, overlays, terrain, shores, debug views, then the sky and the
// water under the sky's own view); the layers join it as they are built.
// Until then a map hands the device no model of its own and the passes
// bind the view to the caller's models, place the occlusion set and keep
// the transform stacks balanced.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/map/occluders/occluders.h"
#include "engine/gr/transform/grview.h"
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapmodelcalls.h"
#include "engine/map/mapprops.h"
#include "engine/map/mapzones.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/shores/shores.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

void SetView(TArray<HGrModel>* models) {
    if (models && models->Count())
        GrModelListSetView(models->Count(), models->Ptr());
}

// The occluders near the eye become the occlusion set of the current view;
// a map without occluders clears the set of the last map. The view takes
// quads: an occluder of another vertex count hides nothing.
void InstallOccluders(MapRecord* map) {
    if (!map->occluders) {
        GrViewSetOccluders(0, nullptr);
        return;
    }
    TArray<CVector3> vertices(64);
    TArray<uint32_t> counts(16);
    uint32_t count = 0;
    OccludersCollect(map->occluders, map->cameraEye, &vertices, &count, &counts);
    TArray<GrVector3> quads(64);
    uint32_t at = 0, quadCount = 0;
    for (uint32_t c : counts) {
        if (c == 4) {
            for (uint32_t i = 0; i < 4; ++i)
                quads.Add(Gr(vertices[at + i]));
            ++quadCount;
        }
        at += c;
    }
    GrViewSetOccluders(quadCount, quads.Ptr());
}

// A shore cell is a terrain chunk; its rows count from the map's minimum y,
// the visibility grid's from its maximum.
bool ShoreCellVisible(void* context, int32_t gx, int32_t gy) {
    const ShoreLayer* shore = static_cast<const ShoreLayer*>(context);
    return MapVisIsChunkVisible(MAP_VIS_VISIBLE, gx, shore->map.rows - 1 - gy);
}

// The sky's view: the camera's direction from the origin, so that the dome
// never comes nearer.
void PushSkyView(const CVector3& eye, const CVector3& target, const CVector3& up) {
    GrTransformPush(GR_TRANSFORM_VIEW);
    // A look-at multiplies onto the current matrix: the frame's own view
    // must not stay under it.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrVector3 origin = {0, 0, 0};
    const GrVector3 direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const GrVector3 unitUp = Gr(up);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &origin, &direction, &unitUp);
}

}  // namespace

uint32_t MapRenderPass(const MapRenderParams& params) {
    MapRecord* map = CurrentMap();
    ASSERT_MSG(params.models, "models");
    ASSERT_MSG(!params.clear || params.clearColor, "!clear || clearColor");

    MapPropsRender(map, 0, params.time, params.models, params.extra);
    MapZonesRender(map, 0, params.time, params.models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlaysRender(map, params.time, params.models);
    if (map->terrain)
        TrnGetModels(map->terrain, nullptr, params.models);
    if (map->shore)
        ShoreGetModels(static_cast<ShoreLayer*>(map->shore), params.models, ShoreCellVisible, map->shore);
    if (map->path)
        PathDebugGetModel(map->path, params.models);
    if (MapGetPref(MAP_PREF_VIS_DEBUG))
        MapVisAddDebugModels(map, params.models);
    else
        MapVisReleaseDebug();
    // The water's disc follows the camera under the frame's own view, so
    // that the ground in front of it hides it where the ground stands
    // higher.
    const uint32_t waterVisible = (map->renderFlags & MAP_RENDER_WATER_VISIBLE) ? 1 : 0;
    if (waterVisible && map->water)
        WaterAddModel(map->water, params.models);
    InstallOccluders(map);
    SetView(params.models);
    SetView(params.extra);

    // The sky pass adds the sky's models under the sky's own view and binds
    // the sky's light zone to them. It needs the camera of an update.
    if (map->cameraFlags & MAP_CAMERA_STORED) {
        const uint32_t skyFirst = params.models->Count();
        PushSkyView(map->cameraEye, map->cameraTarget, map->cameraUp);
        if (map->environment)
            EnvAddSkyModels(map->environment, map->cameraEye, params.models);
        if (params.models->Count() > skyFirst) {
            GrModelListSetView(params.models->Count() - skyFirst, params.models->Ptr() + skyFirst);
            if (map->environment)
                EnvSelectLightZone(map->environment, 2);
            GrModelListSetDefaultLightZone(params.models->Count() - skyFirst, params.models->Ptr() + skyFirst);
            if (map->environment)
                EnvSelectLightZone(map->environment, 0);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    if (params.clear) {
        *params.clear = 0;
        if (waterVisible && map->environment) {
            const EnvColor3 c = EnvGetClearColour(map->environment);
            *params.clearColor = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            *params.clear = 1;
        }
    }
    return waterVisible;
}

void MapRenderReflection(float time, uint32_t extraCount, const HGrModel* extraModels) {
    MapRecord* map = CurrentMap();
    // Only a visibility pass that saw water, with an environment that asks
    // for a reflection, renders one.
    if (!(map->renderFlags & MAP_RENDER_WATER_VISIBLE) || !map->environment || !map->water ||
        !EnvIsReflectionNeeded(map->environment))
        return;
    const uint32_t reflect = EnvGetReflectFlags(map->environment);
    const uint32_t level = MapGetPref(MAP_PREF_REFLECTIONS);

    // The camera mirrored at the water's surface (z down).
    const float h = WaterGetLevel(map->water);
    const CVector3 eye = {map->cameraEye.x, map->cameraEye.y, 2 * h - map->cameraEye.z};
    const CVector3 target = {map->cameraTarget.x, map->cameraTarget.y, 2 * h - map->cameraTarget.z};
    const CVector3 up = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrVector3 grEye = Gr(eye), grTarget = Gr(target), grUp = Gr(up);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &grEye, &grTarget, &grUp);
    GrVector3 direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0)
        direction = {direction.x / length, direction.y / length, direction.z / length};
    ModelViewSet(&grEye, &direction);

    ASSERT_MSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    if (level > 1) {
        if (extraCount && ((reflect & ENV_REFLECT_MODELS) || level == 3))
            map->renderModels.Append(extraModels, extraCount);
        if ((reflect & ENV_REFLECT_PROPS) || level == 3) {
            MapPropsRender(map, 1, time, &map->renderModels, nullptr);
            MapZonesRender(map, 1, time, &map->renderModels);
        }
    }
    if (map->terrain && ((level > 0 && (reflect & ENV_REFLECT_TERRAIN)) || level == 3))
        TrnGetModels(map->terrain, nullptr, &map->renderModels);
    InstallOccluders(map);
    SetView(&map->renderModels);

    const uint32_t skyFirst = map->renderModels.Count();
    PushSkyView(eye, target, up);
    EnvAddSkyModels(map->environment, eye, &map->renderModels);
    if (map->renderModels.Count() > skyFirst)
        GrModelListSetView(map->renderModels.Count() - skyFirst, map->renderModels.Ptr() + skyFirst);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    const EnvColor3 haze = EnvGetClearColour(map->environment);
    map->water->reflectionClear = 0xFF000000u | uint32_t(haze.r) << 16 | uint32_t(haze.g) << 8 | haze.b;
    WaterRenderReflection(map->water, map->renderModels.Count(), map->renderModels.Ptr());
    map->renderModels.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapRenderFromCamera(const CVector3& eye, const CVector3& target, const CVector3& up, HGrTexture renderTarget) {
    MapRecord* map = CurrentMap();
    const CVector3 keptEye = map->cameraEye, keptTarget = map->cameraTarget, keptUp = map->cameraUp;
    map->cameraFlags &= ~MAP_CAMERA_STORED;
    ASSERT_MSG(!map->renderModels.Count(), "!map->renderModels.Count()");

    CVector3 viewDir;
    MapUpdate(0, eye, target, up, &viewDir);
    MapModel()->SetAlwaysAnimate(1);
    MapModel()->SetImmediateTextures(1);
    MapRenderReflection(0, 0, nullptr);
    const GrVector3 grEye = Gr(eye), grDir = Gr(viewDir);
    ModelViewSet(&grEye, &grDir);

    // The snapshot draws no overlays.
    const uint32_t renderFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    uint32_t clear = 0, clearColor = 0;
    MapRenderPass({0, &map->renderModels, nullptr, &clear, &clearColor});
    map->renderFlags = (map->renderFlags & ~MAP_RENDER_OVERLAYS) | (renderFlags & MAP_RENDER_OVERLAYS);
    MapModel()->SetAlwaysAnimate(0);
    MapModel()->SetImmediateTextures(0);

    if (renderTarget) {
        GrDeviceSetRenderTarget(nullptr, renderTarget, 1);
        GrDeviceClear(nullptr, 3, &clearColor);
        if (map->renderModels.Count())
            GrDeviceRenderModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    } else {
        PostProcRender(&map->renderModels, nullptr, clear, clearColor);
    }

    map->cameraEye = keptEye;
    map->cameraTarget = keptTarget;
    map->cameraUp = keptUp;
    map->cameraFlags &= ~MAP_CAMERA_STORED;
    map->renderModels.SetCount(0);
    MapUpdate(0, keptEye, keptTarget, keptUp, &viewDir);
}
