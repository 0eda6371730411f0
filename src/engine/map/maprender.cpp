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
#include "engine/gr/transform/grview.h"
#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapmodelcalls.h"
#include "engine/map/mapprops.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/model/model.h"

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
// a map without occluders clears the set of the last map.
void InstallOccluders(MapRecord*) { GrViewSetOccluders(0, nullptr); }

// The sky's view: the camera's direction from the origin, so that the dome
// never comes nearer.
void PushSkyView(const CVector3& eye, const CVector3& target, const CVector3& up) {
    GrTransformPush(GR_TRANSFORM_VIEW);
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
    if (map->terrain)
        TrnGetModels(map->terrain, nullptr, params.models);
    if (map->path)
        PathDebugGetModel(map->path, params.models);
    InstallOccluders(map);
    SetView(params.models);
    SetView(params.extra);

    // The sky pass adds its models under the sky's view and binds the
    // default light zone to them. It needs the camera of an update.
    if (map->cameraFlags & MAP_CAMERA_STORED) {
        const uint32_t skyFirst = params.models->Count();
        PushSkyView(map->cameraEye, map->cameraTarget, map->cameraUp);
        if (params.models->Count() > skyFirst) {
            GrModelListSetView(params.models->Count() - skyFirst, params.models->Ptr() + skyFirst);
            GrModelListSetDefaultLightZone(params.models->Count() - skyFirst, params.models->Ptr() + skyFirst);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    const uint32_t waterVisible = (map->renderFlags & MAP_RENDER_WATER_VISIBLE) ? 1 : 0;
    if (params.clear) {
        // Without an environment there is no clear colour to ask for.
        *params.clear = 0;
    }
    return waterVisible;
}

void MapRenderReflection(float, uint32_t, const HGrModel*) {
    MapRecord* map = CurrentMap();
    // Only a visibility pass that saw water, with an environment that asks
    // for a reflection, renders one: a map without either has none.
    if (!(map->renderFlags & MAP_RENDER_WATER_VISIBLE))
        return;
    ASSERT_MSG(!map->renderModels.Count(), "!map->renderModels.Count()");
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
