// Overlays: textured decals laid onto the ground of the current map (the
// terrain, or a walkable layer of a prop), drawn with one or more texture
// layers that may pulse in alpha and scale and turn. The agent views put
// their selection rings and ground shadows here.
//
// An overlay lives until its last handle is closed. The map keeps every
// overlay in creation order, rebuilds the surface under an overlay when it
// moved or the camera moved, and adds the overlays' models to the main
// pass while render flag bit 0 (MAP_RENDER_OVERLAYS) is set. Game thread
// only, with a current map.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/map/record/mappoint.h"

#include <cstdint>

using HMapOverlay = HHandle;

// Layer flags.
constexpr uint32_t MAP_OVERLAY_ALPHA_PULSE = 0x1;   // parameters 0, 1, 2
constexpr uint32_t MAP_OVERLAY_SECOND_BLEND = 0x2;  // the additive blend instead of the plain one
constexpr uint32_t MAP_OVERLAY_SCALE_PULSE = 0x4;   // parameters 3, 4, 5
constexpr uint32_t MAP_OVERLAY_ROTATE = 0x10;       // parameter 6

// A layer's parameters: 0 alpha pulse depth (0 < p <= 1), 1 its phase
// (seconds), 2 its frequency (Hz, >= 0), 3 scale pulse depth (0 < p <= 1),
// 4 its phase, 5 its frequency (>= 0), 6 rotation speed (radians a second).
constexpr uint32_t MAP_OVERLAY_PARAMS = 7;
struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param;
    float value;
};

// Rect mode: the texture spans rect, placed around the position and turned
// by the direction. A rect narrower than a unit on an axis is widened to
// one. layerFlags may be null (all 0).
HMapOverlay MapOverlayCreate(const CRect& rect, uint32_t layerCount, const HGrTexture* layerTextures,
                             const uint32_t* layerFlags);
// Size mode: the texture spans a circle of radius max(size, 1).
HMapOverlay MapOverlayCreateScaled(float size, uint32_t layerCount, const HGrTexture* layerTextures,
                                   const uint32_t* layerFlags);
// A new handle to a layer's texture; the caller closes it.
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t index);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
// ARGB of the decal; alpha alone in the second.
void MapOverlaySetColor(HMapOverlay overlay, uint32_t argb);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// Pulses that break the layers' rules (depth outside (0, 1], a negative
// frequency, alpha pulses that differ between layers) are refused by
// assertion: the callers' own tables hold them.
void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
// Moves and turns the overlay ((a, b) the direction); only x, y, the plane
// and the direction count as a move.
void MapOverlayUpdate(HMapOverlay overlay, const PathPoint& position, const CVector2& direction);
// Shrinks the texture by scale (at most 1).
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const CRect& rect);
void MapOverlaySetSize(HMapOverlay overlay, float size);
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);

// The facade's steps: the camera moved (every overlay's surface is
// rebuilt at the next pass), the main pass (time in seconds since the last
// one), and the map going away (overlays still open lose their models and
// wait for their handles to close).
struct MapRecord;
void MapOverlaysCameraMoved(MapRecord* map);
void MapOverlaysRender(MapRecord* map, float time, TArray<HGrModel>* models);
void MapOverlaysDestroy(MapRecord* map);

// For tests: what an overlay holds now.
struct MapOverlayState {
    uint32_t flags;   // bit 0 size mode, bit 1 dirty, bit 2 hidden
    uint32_t color;
    float halfSize;
    CRect rect;
    float uScale, vScale, inverseScale;
    HGrModel model;
    uint32_t layerCount;
    uint32_t gatherings;   // surface gatherings so far
};
constexpr uint32_t MAP_OVERLAY_FLAG_SIZE = 0x1;
constexpr uint32_t MAP_OVERLAY_FLAG_DIRTY = 0x2;
constexpr uint32_t MAP_OVERLAY_FLAG_HIDDEN = 0x4;
void MapOverlayGetState(HMapOverlay overlay, MapOverlayState* state);
