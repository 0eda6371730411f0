// The loading screen's background picture: a still of the map being
// re-entered, drawn once from the mission camera and read back, or else the
// fixed picture of the map's region.
#include "ui/loading/ld_internal.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/grimage.h"
#include "engine/map/map.h"
#include "engine/map/mapmission.h"
#include "game/const/mission.h"
#include "ui/controls/uiclassart.h"

namespace {

constexpr float STILL_FOV = 1.308997f;   // 75 degrees
constexpr float STILL_DEPTH = 48000.0f;
constexpr uint32_t STILL_TEXTURE_FLAGS = 0x30;
constexpr uint32_t STILL_SIDE_MAX = 1024;
constexpr float STILL_SHARPNESS = 0.5f;
constexpr uint32_t REGION_TEXTURE_FLAGS = 0x10;
constexpr uint32_t REGION_ART_X = 1024;
constexpr uint32_t REGION_ART_Y = 512;
constexpr float REGION_NATURAL_X = 1024.0f;
constexpr float REGION_NATURAL_Y = 768.0f;

// The one-pass material of the picture: blended over the frame by its
// alpha (buffer op 7), one stage that takes the texture's colour and alpha
// (op 0 on argument 1, the texture). The stage colour op 9 on no argument
// that the picture was first given is refused by the back end's stage
// builder (op 9 is no fixed-function operation there, and stage 0 needs an
// argument), which would leave the screen black behind its texts.
constexpr uint32_t BUFFER_OP = 7;
constexpr uint32_t STAGE_COLOR_OP = 0;
constexpr uint32_t STAGE_ARG_TEXTURE = 1;
constexpr uint32_t STAGE_FLAGS = 0x20612;

// The device's textures have sides of at least 4.
constexpr uint32_t STILL_SIDE_MIN = 4;

uint32_t SideOf(uint32_t screenSide) {
    uint32_t side = STILL_SIDE_MIN;
    while (side < screenSide && side < STILL_SIDE_MAX)
        side <<= 1;
    return side;
}

bool CanMakeStill(uint32_t mapId, bool reuse, uint32_t* width, uint32_t* height) {
    if (mapId == LD_MAP_NO_STILL || !reuse)
        return false;
    // The server may order a change onto "the same map" before any map was
    // loaded: without a map there is nothing to draw, so the region's
    // picture stands in.
    if (!MapIsCreated()) {
        LogMsg(2, "Loading screen: no map to draw a still of; the region picture is shown");
        return false;
    }
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET))
        return false;
    *width = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_X);
    *height = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_Y);
    return *width && *height;
}

HGrTexture MakeStill(uint32_t width, uint32_t height) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, STILL_FOV, STILL_DEPTH, float(width) / float(height),
                           GR_PERSPECTIVE_DIAGONAL);
    CVector3 eye{}, target{};
    MapGetMissionCamera(&eye, &target);
    const CVector3 up{0, 0, -1};
    const GrVector3 grEye{eye.x, eye.y, eye.z}, grTarget{target.x, target.y, target.z}, grUp{up.x, up.y, up.z};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &grEye, &grTarget, &grUp);
    AvHideAll();
    MapRenderFromCamera(eye, target, up, nullptr);
    GrDeviceFlush(nullptr);
    HGrTexture texture = LdCaptureTexture(width, height);
    AvShowAll();
    return texture;
}

uint32_t RegionOf(uint32_t mapId) {
    // An id outside the table has no row: the default region.
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    return row ? row->region : 0;
}

}  // namespace

HGrTexture LdCaptureTexture(uint32_t width, uint32_t height) {
    if (!width || !height)
        return nullptr;
    const GrDims screen{width, height};
    void** captured = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &screen, 1, nullptr));
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB8888, &screen, captured[0]);
    const GrDims scaled{SideOf(width), SideOf(height)};
    void** scaledBits = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &scaled, 1, nullptr));
    GrImageScale(scaledBits[0], nullptr, GR_FORMAT_ARGB8888, Coord2u{scaled.x, scaled.y}, captured[0], nullptr,
                 GR_FORMAT_ARGB8888, Coord2u{width, height}, STILL_SHARPNESS);
    HGrTexture texture = GrTextureCreate(scaledBits, GR_FORMAT_ARGB8888, &scaled, 1, STILL_TEXTURE_FLAGS);
    GrImageFree(scaledBits);
    GrImageFree(captured);
    return texture;
}

void LdBackgroundMake(uint32_t mapId, bool reuse, CtlImgImage* image) {
    uint32_t width = 0, height = 0;
    HGrTexture texture = nullptr;
    if (CanMakeStill(mapId, reuse, &width, &height)) {
        texture = MakeStill(width, height);
        image->texExtent = {1, 1};
        image->texOrigin = {0, 0};
        image->width = float(width);
        image->height = float(height);
    } else {
        texture = GrTextureCreateFromFile(UiArtName(LdRegionArt(RegionOf(mapId))), REGION_TEXTURE_FLAGS);
        // Half a texel in from every edge, so that filtering never reads
        // across the picture's border.
        image->texExtent = {1.0f - 1.0f / float(REGION_ART_X), 1.0f - 1.0f / float(REGION_ART_Y)};
        image->texOrigin = {0.5f / float(REGION_ART_X), 0.5f / float(REGION_ART_Y)};
        image->width = REGION_NATURAL_X;
        image->height = REGION_NATURAL_Y;
    }
    const uint32_t bufferOp = BUFFER_OP, stageCount = 1, argMask = STAGE_ARG_TEXTURE;
    const uint32_t colorOp = STAGE_COLOR_OP, alphaOp = 0, stageFlags = STAGE_FLAGS;
    image->material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &argMask, &texture, &colorOp, &alphaOp,
                                             &stageFlags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, GR_SORT_DEFAULT);
    // A region picture is downloaded content that may still be on its way:
    // the image control shows it once it has arrived, so a material that the
    // device cannot draw yet is logged, not fatal.
    if (!GrDeviceValidateMaterial(nullptr, image->material))
        LogMsg(2, "Loading screen: the background's material cannot be drawn yet");
    if (texture)
        HandleClose(texture);
}
